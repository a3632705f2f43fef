// quipwall: the one-liner wall door.
#include "door/command_line.h"
#include "door/main_flow.h"
#include "kit/session/startup.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  DoorCommandLine(argc, argv);
  // Commands that act on the wall alone and end the program belong here,
  // before anything of the session starts.
  PlatformStart(argc, argv);
  KitStartup();
  DoorMain(argc, argv);
}
