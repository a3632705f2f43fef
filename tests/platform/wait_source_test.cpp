#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/wait.h"

namespace {

struct Steps {
  int watched = 0, before = 0, idle = 0;
};
Steps& Of(void* user) { return *static_cast<Steps*>(user); }

// Steps added without a user pointer count here.
Steps plain;

// A wait runs each source's steps with that source's own user pointer, and
// leaves out the steps a source has not got; steps added without one run as
// they are. A wait with the manual clock finds nothing: it is an idle one.
TEST(WaitSources, EachStepIsGivenItsSourcesUserPointer) {
  // The sources stay for the process's life.
  static Steps first, second;
  WaitSource source;
  source.watch = [](void* user) {
    ++Of(user).watched;
    return pollfd{-1, 0, 0};
  };
  source.beforeWait = [](void* user) { ++Of(user).before; };
  source.afterIdleWait = [](void* user) { ++Of(user).idle; };
  source.user = &first;
  PlatformAddWaitSource(source);
  source.user = &second;
  source.beforeWait = nullptr;
  PlatformAddWaitSource(source);
  PlatformAddWaitSource(
      [] {
        ++plain.watched;
        return pollfd{-1, 0, 0};
      },
      [] { ++plain.before; });

  ClockUseManual(36000000);
  PlatformWaitForTick();
  PlatformWaitForTick();
  ClockUseReal();

  EXPECT_EQ(first.watched, 2);
  EXPECT_EQ(first.before, 2);
  EXPECT_EQ(first.idle, 2);
  EXPECT_EQ(second.watched, 2);
  EXPECT_EQ(second.before, 0);
  EXPECT_EQ(second.idle, 2);
  EXPECT_EQ(plain.watched, 2);
  EXPECT_EQ(plain.before, 2);
}

// What goes to the caller at once is sent before any source's other step
// (and the sysop's screen) runs: an answer waits for none of them.
TEST(WaitSources, SendingNowComesBeforeEveryOtherStep) {
  static std::string order;
  WaitSource drawing;
  drawing.beforeWait = [](void*) { order += 'd'; };
  PlatformAddWaitSource(drawing);
  PlatformAddWaitSource(
      nullptr, [] { order += 'f'; }, nullptr, [] { order += 's'; });

  ClockUseManual(36000000);
  order.clear();
  PlatformWaitForTick();
  ClockUseReal();

  EXPECT_EQ(order, "sdf");
}

}  // namespace
