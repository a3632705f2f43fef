#include <gtest/gtest.h>

#include "door/door_config.h"
#include "door/main_flow.h"
#include "door/wall_store.h"
#include "kit/output/screen_writer.h"
#include "platform/console.h"
#include "support/line_entry_session.h"
#include "support/test_env.h"

namespace {

// The attribute of each menu item's first cell: white on blue when selected.
int SelectedItem() {
  const int columns[4] = {17, 29, 41, 52};
  int selected = 0;
  for (int i = 0; i < 4; ++i) {
    if (CellAttr(columns[i], 23) == 0x1F) {
      if (selected) return -1;  // two at once
      selected = i + 1;
    } else if (CellAttr(columns[i], 23) != 0x08) {
      return -2;
    }
  }
  return selected;
}

int seenSelected[8];
int checks = 0;
void RecordSelection() { seenSelected[checks++] = SelectedItem(); }

std::string spinnerAt[8];
void RecordSpinners() { spinnerAt[checks++] = ScreenRow(23).substr(12, 3) + ScreenRow(23).substr(64, 3); }

class WallScreenTest : public WallSession {
 protected:
  void SetUp() override {
    WallSession::SetUp();
    checks = 0;
  }
};

TEST_F(WallScreenTest, ArrowsAndCapitalsMoveTheSelection) {
  ScheduleCheck(100, RecordSelection);       // QUIT at the start
  ScheduleKeys(300, std::string("\0M", 2));  // Right: QUIT wraps to HANDLE
  ScheduleCheck(700, RecordSelection);
  ScheduleKeys(900, "K");  // capital K is Left: back to QUIT
  ScheduleCheck(1300, RecordSelection);
  ScheduleKeys(1500, "k");  // small k does nothing
  ScheduleCheck(1900, RecordSelection);
  ScheduleKeys(2100, "M");                    // capital M is Right
  ScheduleKeys(2500, std::string("\0M", 2));  // NAME
  ScheduleCheck(2900, RecordSelection);
  ScheduleKeys(3100, std::string("\0K\0K\0K", 6));  // within one tick: only the last counts
  ScheduleCheck(3500, RecordSelection);
  ScheduleKeys(3700, std::string("\0K\0K", 4));
  ScheduleKeys(4100, "\r");
  WallScreen(door);
  EXPECT_EQ(seenSelected[0], 4);
  EXPECT_EQ(seenSelected[1], 1);
  EXPECT_EQ(seenSelected[2], 4);
  EXPECT_EQ(seenSelected[3], 4);
  EXPECT_EQ(seenSelected[4], 2);
  EXPECT_EQ(seenSelected[5], 1);
  EXPECT_TRUE(door.QuitChosen);
  EXPECT_EQ(door.MenuChoice, wall_layout::MenuItem::Quit);
}

TEST_F(WallScreenTest, SpinnersTurnFromThePhaseAfterZero) {
  // Steps fall due every three ticks plus a pause; the very first one is
  // phase 0 and draws nothing.
  ScheduleCheck(200, RecordSpinners);
  ScheduleCheck(450, RecordSpinners);
  ScheduleCheck(680, RecordSpinners);
  ScheduleCheck(900, RecordSpinners);
  ScheduleCheck(1120, RecordSpinners);
  ScheduleCheck(1340, RecordSpinners);
  ScheduleKeys(1400, "\r");
  WallScreen(door);
  EXPECT_EQ(spinnerAt[0], std::string(6, ' '));
  // Left: bar, slash, dash, backslash; right: dash, backslash, bar, slash.
  EXPECT_EQ(spinnerAt[1], "[|][-]");
  EXPECT_EQ(spinnerAt[2], "[/][\\]");
  EXPECT_EQ(spinnerAt[3], "[-][|]");
  EXPECT_EQ(spinnerAt[4], "[\\][/]");
  EXPECT_EQ(spinnerAt[5], "[|][-]");
}

TEST_F(WallScreenTest, QuitFlashesHidesSpinnersAndFadesTheCredit) {
  ScheduleKeys(1000, "x\r");  // x then Enter within one tick acts as Enter
  WallScreen(door);
  EXPECT_TRUE(door.QuitChosen);
  EXPECT_FALSE(door.LineWritten);
  // "!!!" in colour 0 hides both spinners.
  EXPECT_EQ(ScreenRow(23).substr(12, 3), "!!!");
  EXPECT_EQ(CellAttr(13, 23), 0);
  EXPECT_EQ(CellAttr(67, 23), 0);
  // The credit line ends written in black from column 23.
  const std::string credit = kCreditLine;
  EXPECT_EQ(ScreenRow(23).substr(22, credit.size()), credit);
  for (size_t i = 0; i < credit.size(); ++i) EXPECT_EQ(CellAttr(23 + static_cast<int>(i), 23) & 0x7F, 0);
  // The cursor rests at column 1 of row 22.
  EXPECT_EQ(LocalScreen.curX, 1);
  EXPECT_EQ(LocalScreen.curY, 22);
  // The wall file is untouched.
  std::string empty;
  for (int i = 0; i < 11; ++i) empty += " \r\n(\r\n";
  EXPECT_EQ(ReadFile(env.dir + "QUIPWALL.DAT"), empty);
}

}  // namespace
