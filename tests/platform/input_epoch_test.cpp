#include "platform/input_epoch.h"

#include <gtest/gtest.h>

namespace {

// What happens between a check that found nothing and the next question.
struct Between {
  const char* what;
  void (*happen)();
  bool linkStillEmpty;      // a reader stale on output (the caller's link)
  bool keyboardStillEmpty;  // one that is not (the sysop's keyboard)
};

const Between kBetween[] = {
    {"nothing", [] {}, true, true},
    {"output sent to the caller", [] { MarkOutputSent(); }, false, true},
    {"a wait ended", [] { MarkMayHaveInput(); }, false, false},
    {"the same clock tick seen again", [] { MarkClockTick(InputEpoch.tick); }, true, true},
    {"a new clock tick",
     [] {
       MarkWatchedThroughTick(InputEpoch.tick);  // the last idle wait was before it
       MarkClockTick(InputEpoch.tick + 1);
     },
     false, false},
    {"a new tick an idle wait watched up to",
     [] {
       MarkWatchedThroughTick(InputEpoch.tick + 1);
       MarkClockTick(InputEpoch.tick + 1);
     },
     true, true},
};

TEST(InputEpoch, AnEmptyAnswerGoesStaleOnlyWhenSomethingNewCouldHaveCome) {
  for (const Between& b : kBetween) {
    SCOPED_TRACE(b.what);
    NothingNew link;
    NothingNew keyboard;
    keyboard.staleOnOutput = false;
    link.Note(InputEpochNow(), true);
    keyboard.Note(InputEpochNow(), true);
    b.happen();
    EXPECT_EQ(link.StillTrue(), b.linkStillEmpty);
    EXPECT_EQ(keyboard.StillTrue(), b.keyboardStillEmpty);
  }
}

// The epoch is taken before the kernel is asked: output that went out while
// the check ran leaves its answer stale, so a reply to it is not missed.
TEST(InputEpoch, OutputDuringTheCheckLeavesItsAnswerStale) {
  NothingNew link;
  const uint64_t before = InputEpochNow();
  MarkOutputSent();
  link.Note(before, true);
  EXPECT_FALSE(link.StillTrue());
}

TEST(InputEpoch, ACheckThatFoundSomethingIsNeverStillTrue) {
  NothingNew link;
  link.Note(InputEpochNow(), false);
  EXPECT_FALSE(link.StillTrue());
  EXPECT_FALSE(NothingNew{}.StillTrue());
}

}  // namespace
