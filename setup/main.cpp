// quipsetup: the sysop's editor for QUIPWALL.CFG, run in the door's directory.
#include "platform/halt.h"
#include "platform/platform.h"
#include "setup/setup_editor.h"

int main(int argc, char** argv) {
  PlatformStart(argc, argv);
  RunSetup();
  Halt(0);
}
