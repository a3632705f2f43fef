// What the sysop's status line keeps between its refreshes.
#pragma once
#include <cstdint>

struct StatusLineState {
  // Set by the door after start-up: F1-F10 keep the page, Alt-O and Alt-S are off.
  bool StatusLocked = false;
  // What the page-1 refresh last wrote, and the tick of the last page-4 clock.
  uint16_t ShownTimeLeft = 0;
  bool ShownWantsChat = false;
  uint32_t ClockTick = 0;
};
