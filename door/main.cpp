// quipwall: the one-liner wall door.
#include <cstring>

#include "door/echo_import.h"
#include "door/main_flow.h"
#include "kit/session/startup.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // Commands for the sysop's event schedule run without a caller and
  // without the full-screen console.
  if (argc == 2 && std::strcmp(argv[1], "--wall-import") == 0) return WallImportCommand();
  PlatformStart(argc, argv);
  KitStartup();
  DoorMain(argc, argv);
}
