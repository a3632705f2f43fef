#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace {

// The tick by the fine clock, worked out here on its own: local time since
// midnight in milliseconds, 18.2 ticks a second.
uint32_t FineTick() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  const uint64_t ms = ((static_cast<uint64_t>(local.tm_hour) * 60 + static_cast<uint64_t>(local.tm_min)) * 60 +
                       static_cast<uint64_t>(local.tm_sec)) *
                          1000 +
                      static_cast<uint64_t>(ts.tv_nsec / 1000000);
  return static_cast<uint32_t>(ms * 182 / 10000 % kTicksPerDay);
}

// However often it is asked, the real clock's tick is never one the fine
// clock has already left, nor one it has not reached: asked in a tight loop
// across several tick boundaries, each answer lies between a fine reading
// taken just before and one just after.
TEST(Clock, TheRealTickFollowsTheFineClockAcrossBoundaries) {
  ClockUseReal();
  // Only a clock that stood still would take this long.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int boundaries = 0;
  uint32_t last = TickCount();
  while (boundaries < 4 && std::chrono::steady_clock::now() < giveUp) {
    const uint32_t before = FineTick();
    const uint32_t tick = TickCount();
    const uint32_t after = FineTick();
    if (after < before) continue;  // midnight came between
    ASSERT_LE(before, tick);
    ASSERT_LE(tick, after);
    if (tick != last) ++boundaries;
    last = tick;
  }
  EXPECT_EQ(boundaries, 4);
}

}  // namespace
