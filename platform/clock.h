// The PC BIOS timer: 18.2 ticks a second, counted from midnight, and the wall
// clock. Tests switch to a manual clock that only moves when the program waits
// (each wait advances it by the time waited) or when the test moves it.
#pragma once
#include <cstdint>
#include <ctime>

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

// The manual clock: milliseconds since midnight of its date (they may pass
// midnight).
struct ManualClock {
  bool on = false;
  uint64_t ms = 0;
  int year = 2026, month = 12, day = 21;
};

// The kit reads the clock at every key check: the local time of a second is
// worked out once.
struct LocalSecond {
  time_t second = -1;
  tm local{};
};

// The kit asks for the tick before every piece of output. Between ticks the
// answer is known without reading the fine clock: the processor's cycle
// counter, read in a few nanoseconds at the very moment of the question,
// tells whether the next tick can have come yet. It is used only where the
// kernel keeps time by it (it found it steady and the same on every
// processor), at a rate measured against the fine clock.
struct TickCache {
  int usable = -1;  // -1: not asked yet
  bool valid = false;
  uint32_t tick = 0;
  // The tick stands while the counter is fewer than standCycles past
  // readCycles (a counter set back, as after a suspend, is far past it).
  uint64_t readCycles = 0;
  uint64_t standCycles = 0;
  // The first reading of both clocks, and the counter's rate since then
  // (0: not measured yet).
  bool anchored = false;
  uint64_t anchorCycles = 0;
  int64_t anchorNs = 0;
  double cyclesPerNs = 0;
};

struct ClockState {
  ManualClock manual;
  LocalSecond localSecond;
  TickCache tickCache;
};
// The process's own (platform/this_process.cpp).
extern ClockState& ProcessClock;
