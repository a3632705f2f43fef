// quipwall: the one-liner wall door.
#include "door/command_line.h"
#include "door/main_flow.h"
#include "door/wall_admin.h"
#include "kit/session/startup.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  PostRules rules;
  DoorCommandLine(argc, argv, rules);
  // The sysop's wall commands need no caller and must not start the screen.
  if (WallAdminRequested(argc, argv)) return WallAdminMain(argc, argv);
  PlatformStart(argc, argv);
  KitStartup();
  DoorMain(argc, argv, rules);
}
