// quipwall: the one-liner wall door.
#include <cstdio>
#include <cstring>

#include "door/echo_import.h"
#include "door/main_flow.h"
#include "kit/session/startup.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // Commands for the sysop's event schedule run without a caller and
  // without the full-screen console.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--wall-import") == 0) {
      if (argc != 2) {
        std::fprintf(stderr, "quipwall: --wall-import takes no other arguments\n");
        return 2;
      }
      return WallImportCommand();
    }
  PlatformStart(argc, argv);
  KitStartup();
  DoorMain(argc, argv);
}
