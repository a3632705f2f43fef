#include "kit/session/hotkeys.h"

#include "kit/session/key_input.h"
#include "kit/session/status_line.h"

HotkeyHandler HotkeyTable[kHotkeyCount];
bool HotkeysEnabled = true;

namespace {

void OneMinuteMore() {
  DoorAdjustTime(1);
  if (!StatusLocked) DoorStatusLine(1);
}

void OneMinuteLess() {
  MinuteTicks = kTicksPerMinute;
  if (!StatusLocked) DoorStatusLine(1);
  DoorCheckSession();
}

}  // namespace

void InstallDefaultHotkeys() {
  for (HotkeyHandler& h : HotkeyTable) h = nullptr;
  HotkeyTable[72] = OneMinuteMore;
  HotkeyTable[80] = OneMinuteLess;
  HotkeysEnabled = true;
}
