// The PC BIOS timer: 18.2 ticks a second, counted from midnight, and the wall
// clock. Tests switch to a manual clock that only moves when the program waits
// (each wait advances it by the time waited) or when the test moves it.
#pragma once
#include <cstdint>

constexpr uint32_t kTicksPerDay = 1573040;  // 1800B0h, as the BIOS counts

struct LocalDateTime {
  int year, month, day;  // 4-digit year, 1-12, 1-31
  int hour, minute, second, hundredths;
};

uint32_t TickCount();
LocalDateTime NowLocal();

// Milliseconds until the tick count next changes (at least 1).
int MsToNextTick();
// Milliseconds until it has changed `ticks` times (at least 1).
int MsToTicksAhead(uint32_t ticks);

// Manual clock: starts at the given milliseconds since midnight of the given
// date and moves only by ClockAdvanceMs (which every wait calls).
void ClockUseManual(uint64_t msSinceMidnight, int year = 2026, int month = 12, int day = 21);
void ClockUseReal();
bool ClockIsManual();
void ClockAdvanceMs(uint64_t ms);
