// quipwall: the one-liner wall door.
#include "door/main_flow.h"
#include "kit/session/startup.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  PlatformStart(argc, argv);
  KitStartup();
  DoorMain(argc, argv);
}
