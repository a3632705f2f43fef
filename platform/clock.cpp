#include "platform/clock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define QUIP_CYCLE_COUNTER 1
#endif

namespace {

uint64_t MsSinceMidnightAt(LocalSecond& cached, const timespec& ts, LocalDateTime* out);

uint64_t MsSinceMidnight(ClockState& clock, LocalDateTime* out) {
  const ManualClock& m = clock.manual;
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
  return MsSinceMidnightAt(clock.localSecond, ts, out);
}

uint64_t MsSinceMidnightAt(LocalSecond& cached, const timespec& ts, LocalDateTime* out) {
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

#if defined(QUIP_CYCLE_COUNTER)
bool KernelKeepsTimeByCycleCounter() {
  const int fd = open("/sys/devices/system/clocksource/clocksource0/current_clocksource", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char name[16] = {};
  const ssize_t n = read(fd, name, sizeof name - 1);
  close(fd);
  return n > 0 && std::strcmp(name, "tsc\n") == 0;
}

// Two readings of the counter this close around the readings of the clocks
// took no interruption between them (a few microseconds at any rate a
// counter runs).
constexpr uint64_t kCloseCycles = 5000;
// The rate is trusted once measured over this long: the readings' spread
// then errs by well under the millisecond the answer keeps in hand.
constexpr int64_t kRateSpanNs = 2000000;

int64_t NsOf(const timespec& ts) { return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec; }
#endif

// The tick from a fine reading, noting until when the counter may answer.
uint32_t ReadTick(ClockState& clock) {
  TickCache& c = clock.tickCache;
#if defined(QUIP_CYCLE_COUNTER)
  if (c.usable < 0) c.usable = KernelKeepsTimeByCycleCounter() ? 1 : 0;
  if (c.usable == 1) {
    const uint64_t before = __rdtsc();
    // The rate against the time since boot, suspends included: a counter
    // that stood still through one then only seems slower, and its word
    // lasts less long, never longer.
    timespec real{}, boot{};
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const uint64_t after = __rdtsc();
    const uint64_t ms = MsSinceMidnightAt(clock.localSecond, real, nullptr);
    c.tick = TicksAt(ms);
    c.valid = false;
    if (after - before < kCloseCycles) {
      const int64_t ns = NsOf(boot);
      if (!c.anchored || before < c.anchorCycles) {  // a counter set back starts again
        c.cyclesPerNs = 0;
        c.anchored = true;
        c.anchorCycles = before;
        c.anchorNs = ns;
      } else if (ns - c.anchorNs >= kRateSpanNs) {
        c.cyclesPerNs = static_cast<double>(before - c.anchorCycles) / static_cast<double>(ns - c.anchorNs);
      }
      if (c.cyclesPerNs > 0) {
        const uint64_t next = ((ms * 182 / 10000 + 1) * 10000 + 181) / 182;  // first ms of the next tick
        // The time left to the next tick, from the reading itself rather than
        // its whole milliseconds; then a millisecond and a sixty-fourth kept
        // in hand, for the rate's own error and a wall clock slewed against
        // the counter.
        const int64_t exactNs = static_cast<int64_t>(next - ms) * 1000000 - real.tv_nsec % 1000000;
        const int64_t leftNs = exactNs - 1000000 - exactNs / 64;
        c.readCycles = before;
        c.standCycles = static_cast<uint64_t>(static_cast<double>(leftNs) * c.cyclesPerNs);
        c.valid = leftNs > 0;
      }
    }
    return c.tick;
  }
#endif
  c.valid = false;
  return TicksAt(MsSinceMidnight(clock, nullptr));
}

}  // namespace

uint32_t TickCount() {
  ClockState& clock = ProcessClock;
  if (clock.manual.on) return TicksAt(MsSinceMidnight(clock, nullptr));
#if defined(QUIP_CYCLE_COUNTER)
  const TickCache& c = clock.tickCache;
  if (c.valid && __rdtsc() - c.readCycles < c.standCycles) return c.tick;
#endif
  return ReadTick(clock);
}

LocalDateTime NowLocal() {
  LocalDateTime t{};
  MsSinceMidnight(ProcessClock, &t);
  return t;
}

int MsToTicksAhead(uint32_t ticks) {
  uint64_t ms = MsSinceMidnight(ProcessClock, nullptr);
  uint64_t tick = ms * 182 / 10000;
  uint64_t next = ((tick + ticks) * 10000 + 181) / 182;  // first ms of that tick
  uint64_t wait = next > ms ? next - ms : 1;
  return static_cast<int>(wait);
}

int MsToNextTick() { return MsToTicksAhead(1); }

void ClockUseManual(uint64_t msSinceMidnight, int year, int month, int day) {
  ProcessClock.manual = ManualClock{true, msSinceMidnight, year, month, day};
  ProcessClock.tickCache.valid = false;
}

// The local second and the counter's rate stay: they are the system's,
// whichever clock the program reads.
void ClockUseReal() {
  ProcessClock.manual = ManualClock{};
  ProcessClock.tickCache.valid = false;
}
bool ClockIsManual() { return ProcessClock.manual.on; }
void ClockAdvanceMs(uint64_t ms) {
  if (ProcessClock.manual.on) ProcessClock.manual.ms += ms;
}
