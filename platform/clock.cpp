#include "platform/clock.h"

#include <ctime>

namespace {

// The manual clock: milliseconds since midnight of its date (they may pass
// midnight).
struct ManualClockRec {
  bool on = false;
  uint64_t ms = 0;
  int year = 2026, month = 12, day = 21;
};

// The kit reads the clock at every key check: the local time of a second is
// worked out once.
struct LocalSecondRec {
  time_t second = -1;
  tm local{};
};

// The kit asks for the tick before every piece of output. Between ticks the
// answer is known without reading the fine clock: the coarse monotonic clock
// (a memory read) tells how long ago the last reading was, to within its
// resolution, and while that is short of the next tick the tick stands.
struct TickCacheRec {
  bool valid = false;
  uint32_t tick = 0;
  int64_t coarseNs = 0;             // the coarse clock just before the reading
  int64_t leftNs = 0;               // from the reading to the next tick, less a margin
  int64_t coarseResolutionNs = -1;  // 0: no usable coarse clock; -1: not asked yet
};

struct ClockRec {
  ManualClockRec manual;
  LocalSecondRec localSecond;
  TickCacheRec tickCache;
};
ClockRec Clock;

uint64_t MsSinceMidnight(LocalDateTime* out) {
  const ManualClockRec& m = Clock.manual;
  if (m.on) {
    uint64_t ms = m.ms % 86400000ULL;
    if (out) {
      *out = LocalDateTime{m.year,
                           m.month,
                           m.day,
                           static_cast<int>(ms / 3600000),
                           static_cast<int>(ms / 60000 % 60),
                           static_cast<int>(ms / 1000 % 60),
                           static_cast<int>(ms / 10 % 100)};
    }
    return ms;
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  LocalSecondRec& cached = Clock.localSecond;
  if (ts.tv_sec != cached.second) {
    localtime_r(&ts.tv_sec, &cached.local);
    cached.second = ts.tv_sec;
  }
  const tm& lt = cached.local;
  if (out) {
    *out = LocalDateTime{lt.tm_year + 1900,
                         lt.tm_mon + 1,
                         lt.tm_mday,
                         lt.tm_hour,
                         lt.tm_min,
                         lt.tm_sec,
                         static_cast<int>(ts.tv_nsec / 10000000)};
  }
  return ((static_cast<uint64_t>(lt.tm_hour) * 60 + static_cast<uint64_t>(lt.tm_min)) * 60 +
          static_cast<uint64_t>(lt.tm_sec)) *
             1000 +
         static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

uint32_t TicksAt(uint64_t ms) { return static_cast<uint32_t>(ms * 182 / 10000 % kTicksPerDay); }

int64_t CoarseNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

uint32_t TickCount() {
  if (Clock.manual.on) return TicksAt(MsSinceMidnight(nullptr));
  TickCacheRec& c = Clock.tickCache;
  if (c.coarseResolutionNs < 0) {
    timespec res{};
    const bool usable = clock_getres(CLOCK_MONOTONIC_COARSE, &res) == 0 && res.tv_sec == 0 && res.tv_nsec <= 10000000;
    c.coarseResolutionNs = usable ? res.tv_nsec : 0;
  }
  if (c.coarseResolutionNs == 0) return TicksAt(MsSinceMidnight(nullptr));
  const int64_t coarse = CoarseNs();
  if (c.valid && coarse - c.coarseNs + c.coarseResolutionNs < c.leftNs) return c.tick;
  const uint64_t ms = MsSinceMidnight(nullptr);
  const uint64_t next = ((ms * 182 / 10000 + 1) * 10000 + 181) / 182;  // first ms of the next tick
  c.valid = true;
  c.tick = TicksAt(ms);
  c.coarseNs = coarse;
  // A millisecond short: the reading was cut to whole ones, and the two
  // clocks may run a little apart.
  c.leftNs = (static_cast<int64_t>(next - ms) - 1) * 1000000;
  return c.tick;
}

LocalDateTime NowLocal() {
  LocalDateTime t{};
  MsSinceMidnight(&t);
  return t;
}

int MsToTicksAhead(uint32_t ticks) {
  uint64_t ms = MsSinceMidnight(nullptr);
  uint64_t tick = ms * 182 / 10000;
  uint64_t next = ((tick + ticks) * 10000 + 181) / 182;  // first ms of that tick
  uint64_t wait = next > ms ? next - ms : 1;
  return static_cast<int>(wait);
}

int MsToNextTick() { return MsToTicksAhead(1); }

void ClockUseManual(uint64_t msSinceMidnight, int year, int month, int day) {
  Clock.manual = ManualClockRec{true, msSinceMidnight, year, month, day};
  Clock.tickCache.valid = false;
}

// The caches stay: the local second and the coarse clock's resolution are the
// system's, whichever clock the program reads.
void ClockUseReal() {
  Clock.manual = ManualClockRec{};
  Clock.tickCache.valid = false;
}
bool ClockIsManual() { return Clock.manual.on; }
void ClockAdvanceMs(uint64_t ms) {
  if (Clock.manual.on) Clock.manual.ms += ms;
}
