/*
 * Feeds ANSI and AVATAR sequences to the kit's output and checks both ends of it: the bytes that
 * went to the in-memory link, and what the local console shows in characters, attributes, cursor
 * and window. Most tests set up the console and the global KitOutput, push bytes through
 * WriteText, then read the result with TakeSent, ScreenRow, CellAttr and ConsoleWhereX. Since that
 * state is global, the fixture resets it before and after each test, and some table loops call
 * SetUp again for a case that needs a blank start. The last tests go below WriteText and call the
 * text scan, the two parser stages and the run function directly.
 */
#include "kit/output/terminal_emulator.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "kit/link/session_info.h"
#include "kit/output/output_channel.h"
#include "kit/output/screen_writer.h"
#include "kit/session/status_line.h"
#include "platform/console.h"
#include "support/memory_link.h"
#include "support/test_env.h"

namespace {

// Takes ints so that control codes and character literals mix in one list. Appending byte by byte
// keeps zeros: Bytes({0x19, 'A', 0x00}) is three bytes long, where a C string would end at the
// 00h.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// A std::string rather than a literal, so that ESC + "[1m" concatenates.
const std::string ESC = "\x1b";

// Column c of every row holds the character 20h + c, so any shift shows.
void FillScreenWithColumns(uint8_t attr) {
  // Column 1 holds '!' and column 80 holds 'p' (70h), so the 80 characters are all different and
  // printable.
  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenCols; ++col) ConsolePutCell(col, row, Cell{static_cast<uint8_t>(0x20 + col), attr});
}

// Row r of every column holds the letter 'A' + r - 1.
void FillScreenWithRows(uint8_t attr) {
  // Row 1 is 'A' and row 25 is 'Y'; the letters expected after a scroll or a line insert name the
  // row the text came from.
  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenCols; ++col)
      ConsolePutCell(col, row, Cell{static_cast<uint8_t>('A' + row - 1), attr});
}

class TerminalEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters at the end: the window is cleared once the attributes are back to 7, and
    // the link is emptied last so that a test's first TakeSent holds only its own bytes. The
    // tables count on a blank screen with the cursor at 1,1.
    StartTestSession();
    UseMemoryLink();
    // With page 10 text may use all 25 rows; with page 1, which some tests choose, the text window
    // ends at row 23.
    DoorStatusLine(10);
    ResetTerminalEmulator(KitOutput);
    KitOutput.screen.CurrentAttr = 7;
    KitOutput.screen.RemoteAttr = 7;
    ConsoleClearWindow(7);
    TakeSent();
  }
  // The status page and a half-read sequence would outlive the test.
  void TearDown() override {
    DoorStatusLine(10);
    ResetTerminalEmulator(KitOutput);
  }
};

// The trailing blank in most shown values is part of the check: it proves that nothing more was
// printed after the expected text.
struct PassCase {
  const char* what;
  std::string written;
  std::string sent;
  std::string shown;  // start of row 1
  int cursorX;
};

TEST_F(TerminalEmulator, WhatTheCallerGetsAndWhatIsShown) {
  // What is sent and what is shown can differ. A form feed goes out with the colour code 16h 01h
  // 03h in front. After ESC[? the parser gives up, so "7h" appears as text. In ESC[300m the third
  // digit takes the number past 255 and ends the sequence, which leaves the "m" as text, while the
  // caller still gets every byte.
  const PassCase cases[] = {
      {"colour code", Bytes({0x16, 0x01, 0x1F}), Bytes({0x16, 0x01, 0x1F}), "  ", 1},
      {"form feed", Bytes({0x0C}), Bytes({0x16, 0x01, 0x03, 0x0C}), "  ", 1},
      {"unknown ^V command", Bytes({0x16, 0x20}), Bytes({0x16, 0x20}), Bytes({0x16, 0x20, ' '}), 3},
      {"repeat", Bytes({0x19, 'A', 0x05}), Bytes({0x19, 'A', 0x05}), "AAAAA ", 6},
      {"repeat of nothing", Bytes({0x19, 'A', 0x00}), Bytes({0x19, 'A', 0x00}), " ", 1},
      {"pattern repeat", Bytes({0x16, 0x19, 0x02, '-', '=', 0x03}), Bytes({0x16, 0x19, 0x02, '-', '=', 0x03}),
       "-=-=-= ", 7},
      {"ANSI colour", ESC + "[1;33m" + "x", ESC + "[1;33m" + "x", "x ", 2},
      {"private mode", ESC + "[?7h", ESC + "[?7h", "7h ", 3},
      {"over-long number", ESC + "[300m", ESC + "[300m", "m ", 2},
  };
  for (const PassCase& c : cases) {
    // Starts each row of the table from a blank screen, a cursor at 1,1 and an empty link, since
    // the previous row left output in all three.
    SetUp();
    WriteText(c.written);
    EXPECT_EQ(TakeSent(), c.sent) << c.what;
    EXPECT_EQ(ScreenRow(1).substr(0, c.shown.size()), c.shown) << c.what;
    EXPECT_EQ(ConsoleWhereX(), c.cursorX) << c.what;
  }
}

// The two attributes are set apart because ESC[25m reads the remote one; after the sequence both
// must equal expected.
struct AttrCase {
  uint8_t current, remote;
  std::string written;
  uint8_t expected;
};

TEST_F(TerminalEmulator, ColourCodesSetBothAttributes) {
  // Parameters apply from left to right: ESC[0;1;33;44m on 9Fh goes 07h, 0Fh, 0Eh, 1Eh. ANSI
  // numbers colours in another order than the attribute byte, so 31 gives 4 and 44 gives 1. In
  // ESC[1;25m the 25 still finds the old remote 07h, because the 1 before it has not reached
  // RemoteAttr yet.
  const AttrCase cases[] = {
      {0x07, 0x07, Bytes({0x16, 0x01, 0x1F}), 0x1F},
      {0x07, 0x07, Bytes({0x16, 0x01, 0x9E}), 0x1E},  // the attribute loses its blink bit
      {0x1E, 0x1E, Bytes({0x16, 0x02}), 0x9E},
      {0x9F, 0x9F, ESC + "[0;1;33;44m", 0x1E},
      {0x9F, 0x9F, ESC + "[m", 0x07},
      {0x1E, 0x1E, ESC + "[5m", 0x9E},
      {0x1F, 0x1F, ESC + "[2m", 0x17},
      {0x1F, 0x1F, ESC + "[22m", 0x17},
      {0x9F, 0x9F, ESC + "[4m", 0x11},
      {0x9F, 0x9F, ESC + "[7m", 0x70},
      {0x9F, 0x9F, ESC + "[8m", 0x00},
      {0x9E, 0x9E, ESC + "[24m", 0x17},
      {0x1F, 0x1C, ESC + "[25m", 0x1C},  // foreground from what the caller showed before
      {0x07, 0x07, ESC + "[1;25m", 0x07},
      {0x9F, 0x9F, ESC + "[27m", 0x07},
      {0x0F, 0x0F, ESC + "[31m", 0x0C},  // intensity kept
      {0x8F, 0x8F, ESC + "[46m", 0xBF},  // blink kept
      {0x07, 0x07, ESC + "[47;30m", 0x70},
      {0x1E, 0x1E, ESC + "[99m", 0x1E},
      {0x1E, 0x1E, ESC + "[3m", 0x1E},
  };
  // No SetUp here: the sequences print nothing, so the one look at row 1 after the loop covers the
  // whole table.
  for (const AttrCase& c : cases) {
    KitOutput.screen.CurrentAttr = c.current;
    KitOutput.screen.RemoteAttr = c.remote;
    WriteText(c.written);
    EXPECT_EQ(KitOutput.screen.CurrentAttr, c.expected) << testing::PrintToString(c.written);
    EXPECT_EQ(KitOutput.screen.RemoteAttr, c.expected) << testing::PrintToString(c.written);
  }
  EXPECT_EQ(ScreenRow(1), std::string(80, ' '));  // none of it was printed
}

TEST_F(TerminalEmulator, FormFeedClearsTheWindowInCyan) {
  FillScreenWithRows(0x1F);
  ConsoleGotoXY(30, 10);
  // An attribute other than 3 beforehand shows that the form feed picks its own colour instead of
  // clearing in the current one.
  KitOutput.screen.CurrentAttr = 0x4E;
  WriteText(Bytes({0x0C}));
  EXPECT_EQ(KitOutput.screen.CurrentAttr, 3);
  EXPECT_EQ(KitOutput.screen.RemoteAttr, 3);
  for (int row : {1, 12, 25}) {
    EXPECT_EQ(ScreenRow(row), std::string(80, ' '));
    EXPECT_EQ(CellAttr(80, row), 3);
  }
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 1);
}

TEST_F(TerminalEmulator, AnsiClearsOnlyWithTwo) {
  // The screen is filled again for each form, and 'A' at 1,1 must survive: no parameter, 1 and 0
  // are all ignored.
  for (const std::string& seq : {ESC + "[J", ESC + "[1J", ESC + "[0J"}) {
    FillScreenWithRows(0x1F);
    WriteText(seq);
    EXPECT_EQ(CellChar(1, 1), 'A') << testing::PrintToString(seq);
  }
  // Unlike the form feed, ESC[2J clears in the current attribute, so the blanks must carry 17h.
  KitOutput.screen.CurrentAttr = 0x17;
  WriteText(ESC + "[2J");
  EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
  EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
  EXPECT_EQ(CellAttr(40, 25), 0x17);
}

TEST_F(TerminalEmulator, ClearToEndOfLine) {
  // The three forms do the same thing, ESC[1K included: they clear from the cursor to the end of
  // the line and leave the cursor alone.
  for (const std::string& seq : {ESC + "[K", ESC + "[1K", Bytes({0x16, 0x07})}) {
    FillScreenWithColumns(0x1F);
    ConsoleGotoXY(70, 3);
    KitOutput.screen.CurrentAttr = 0x20;
    WriteText(seq);
    // Index 60 is column 61. Columns 61 to 69 must match the untouched row 4, and columns 70 to
    // 80, the cursor's own cell included, are 11 blanks.
    EXPECT_EQ(ScreenRow(3).substr(60), std::string(ScreenRow(4).substr(60, 9)) + std::string(11, ' '))
        << testing::PrintToString(seq);
    EXPECT_EQ(CellAttr(80, 3), 0x20);
    EXPECT_EQ(ConsoleWhereX(), 70);
  }
}

struct FillCase {
  const char* what;
  bool statusLine;
  int x, y;
  std::string written;
  uint8_t ch, attr;
  int lastCol, lastRow;  // the area drawn ends here
};

TEST_F(TerminalEmulator, AreaFillsAreClippedToTheScreen) {
  // After 16h 0Dh come attribute, character, rows and columns; 16h 0Ch has no character. In the
  // first case 2 rows of 10 columns from 75,5 would reach column 84, so the area is cut at 80 and
  // ends at row 6. The clear drops the blink bit, 9Eh to 1Eh, while the fill keeps it.
  const FillCase cases[] = {
      {"fill at column 75", false, 75, 5, Bytes({0x16, 0x0D, 0x1E, '*', 0x02, 0x0A}), '*', 0x1E, 80, 6},
      {"fill keeps blink", false, 10, 5, Bytes({0x16, 0x0D, 0x9E, '#', 0x01, 0x03}), '#', 0x9E, 12, 5},
      {"clear loses blink", false, 10, 5, Bytes({0x16, 0x0C, 0x9E, 0x03, 0x02}), ' ', 0x1E, 11, 7},
      {"rows stop at 25", false, 1, 24, Bytes({0x16, 0x0D, 0x2F, '+', 0x05, 0x02}), '+', 0x2F, 2, 25},
      {"rows stop above the status line", true, 1, 22, Bytes({0x16, 0x0D, 0x2F, '+', 0x05, 0x02}), '+', 0x2F, 2, 23},
  };
  for (const FillCase& c : cases) {
    SetUp();
    // The status line is switched on before the screen is filled, so the row letters also lie over
    // rows 24 and 25 and the border check below can expect 'X' in row 24.
    DoorStatusLine(c.statusLine ? 1 : 10);
    FillScreenWithRows(0x07);
    ConsoleGotoXY(c.x, c.y);
    WriteText(c.written);
    EXPECT_EQ(TakeSent(), c.written) << c.what;
    EXPECT_EQ(KitOutput.screen.CurrentAttr, c.attr) << c.what;
    EXPECT_EQ(KitOutput.screen.RemoteAttr, c.attr) << c.what;
    EXPECT_EQ(ConsoleWhereX(), c.x) << c.what;
    EXPECT_EQ(ConsoleWhereY(), c.y) << c.what;
    // Looks at the area and a border one cell wide around it, so a fill that is one row or column
    // too large is caught as well as one too small.
    for (int row = c.y - 1; row <= c.lastRow + 1; ++row)
      for (int col = c.x - 1; col <= c.lastCol + 1; ++col) {
        // An area that touches the screen's edge has no border on that side.
        if (row < 1 || row > 25 || col < 1 || col > 80) continue;
        const bool inside = row >= c.y && row <= c.lastRow && col >= c.x && col <= c.lastCol;
        EXPECT_EQ(CellChar(col, row), inside ? c.ch : 'A' + row - 1) << c.what << " at " << col << "," << row;
        if (inside) { EXPECT_EQ(CellAttr(col, row), c.attr) << c.what << " at " << col << "," << row; }
      }
    if (c.statusLine) { EXPECT_NE(CellChar(1, 24), '+') << c.what; }
  }
}

struct ScrollCase {
  const char* what;
  std::string written;
  const char* area;  // rows 3-6 of columns 5-16 afterwards, '.' for blank
};

// In area, character i stands for row 3 + i. Up by two brings rows 5 and 6 to the top, giving
// "EF.."; down by two gives "..CD". A count of zero, or one larger than the area, blanks it
// completely.
TEST_F(TerminalEmulator, AreaScrollsMoveOnlyTheArea) {
  // Two lines, top 3, left 5, bottom 6, right 16.
  const ScrollCase cases[] = {
      {"up", Bytes({0x16, 0x0A, 0x02, 0x03, 0x05, 0x06, 0x10}), "EF.."},
      {"down", Bytes({0x16, 0x0B, 0x02, 0x03, 0x05, 0x06, 0x10}), "..CD"},
      {"up by more than the area", Bytes({0x16, 0x0A, 0xFF, 0x03, 0x05, 0x06, 0x10}), "...."},
      {"none clears", Bytes({0x16, 0x0B, 0x00, 0x03, 0x05, 0x06, 0x10}), "...."},
  };
  for (const ScrollCase& c : cases) {
    SetUp();
    FillScreenWithRows(0x1F);
    // Differs from the 1Fh of the fill, so the attribute check tells newly blanked cells from old
    // ones.
    KitOutput.screen.CurrentAttr = 0x30;
    ConsoleGotoXY(40, 12);
    // Switched on only so that the check at the end can see the scroll command switch it off.
    KitOutput.emulator.AvatarInsert = true;
    WriteText(c.written);
    EXPECT_EQ(TakeSent(), c.written) << c.what;
    for (int row = 2; row <= 7; ++row) {
      const char inArea = (row >= 3 && row <= 6) ? c.area[row - 3] : static_cast<char>('A' + row - 1);
      // 4 + 12 + 64 columns: those left and right of the area must keep their own row's letter.
      const std::string expected = std::string(4, static_cast<char>('A' + row - 1)) +
                                   std::string(12, inArea == '.' ? ' ' : inArea) +
                                   std::string(64, static_cast<char>('A' + row - 1));
      EXPECT_EQ(ScreenRow(row), expected) << c.what << " row " << row;
      if (inArea == '.') { EXPECT_EQ(CellAttr(5, row), 0x30) << c.what << " row " << row; }
    }
    // The scroll must leave the full window and the old cursor behind; a window left narrowed
    // would confine all later text to the area.
    EXPECT_EQ(LocalScreen.winLeft, 1) << c.what;
    EXPECT_EQ(LocalScreen.winTop, 1) << c.what;
    EXPECT_EQ(LocalScreen.winRight, 80) << c.what;
    EXPECT_EQ(LocalScreen.winBottom, 25) << c.what;
    EXPECT_EQ(ConsoleWhereX(), 40) << c.what;
    EXPECT_EQ(ConsoleWhereY(), 12) << c.what;
    EXPECT_FALSE(KitOutput.emulator.AvatarInsert) << c.what;
  }
}

TEST_F(TerminalEmulator, AreaScrollEdgesAreForcedIntoTheTextWindow) {
  DoorStatusLine(1);
  FillScreenWithRows(0x07);
  // Taken after the fill, so it holds whatever row 24 shows at that moment, and the scroll must
  // leave it unchanged.
  const std::string status24 = ScreenRow(24);
  ConsoleGotoXY(5, 5);
  // Zero edges become 1; bottom 25 and right 200 are pulled in to 23 and 80.
  WriteText(Bytes({0x16, 0x0A, 0x01, 0x00, 0x00, 0x19, 0xC8}));
  // The forced area is rows 1 to 23 across all 80 columns. Up one line, row 1 gets row 2's 'B',
  // row 22 gets row 23's 'W', and row 23 becomes blank.
  EXPECT_EQ(ScreenRow(1), std::string(80, 'B'));
  EXPECT_EQ(ScreenRow(22), std::string(80, 'W'));
  EXPECT_EQ(ScreenRow(23), std::string(80, ' '));
  EXPECT_EQ(ScreenRow(24), status24);
  EXPECT_EQ(LocalScreen.winBottom, 23);
  EXPECT_EQ(ConsoleWhereX(), 5);
  EXPECT_EQ(ConsoleWhereY(), 5);

  // An area whose top is below its bottom holds nothing to scroll or clear.
  for (int lines : {0, 1}) {
    // Top is 9 and bottom is 3. Zero lines is tried too because it would otherwise mean clear. Row
    // 9 reads 'J', not 'I', because of the scroll above.
    WriteText(Bytes({0x16, 0x0A, lines, 0x09, 0x01, 0x03, 0x50}));
    EXPECT_EQ(ScreenRow(1), std::string(80, 'B')) << lines;
    EXPECT_EQ(ScreenRow(9), std::string(80, 'J')) << lines;
  }
}

TEST_F(TerminalEmulator, DeleteCharPullsTheRowLeft) {
  FillScreenWithColumns(0x1F);
  ConsoleGotoXY(3, 2);
  // The two attributes differ to show which one the new blank takes: it is the remote one, 4Fh,
  // while the cell pulled into column 79 keeps its 1Fh.
  KitOutput.screen.RemoteAttr = 0x4F;
  KitOutput.screen.CurrentAttr = 0x07;
  WriteText(Bytes({0x16, 0x0E}));
  std::string expected;
  for (int col = 1; col <= 80; ++col) expected += static_cast<char>(0x20 + col);
  // Index 2 is column 3, the cursor's cell; the blank added next restores the length to 80.
  expected.erase(2, 1);
  expected += ' ';
  EXPECT_EQ(ScreenRow(2), expected);
  EXPECT_EQ(CellAttr(80, 2), 0x4F);
  EXPECT_EQ(CellAttr(79, 2), 0x1F);
  EXPECT_EQ(ConsoleWhereX(), 3);
  EXPECT_EQ(ScreenRow(1).substr(2, 1), std::string(1, '#'));  // other rows stay

  // In the last column there is nothing to pull in, so just that cell turns blank.
  ConsoleGotoXY(80, 3);
  WriteText(Bytes({0x16, 0x0E}));
  EXPECT_EQ(CellChar(79, 3), 0x20 + 79);
  EXPECT_EQ(CellChar(80, 3), ' ');
}

TEST_F(TerminalEmulator, InsertModePushesTheRowRight) {
  FillScreenWithColumns(0x1F);
  ConsoleGotoXY(10, 1);
  WriteText(Bytes({0x16, 0x09}));
  EXPECT_TRUE(KitOutput.emulator.AvatarInsert);
  WriteText("Z");
  std::string expected;
  for (int col = 1; col <= 80; ++col) expected += static_cast<char>(0x20 + col);
  // Index 9 is column 10. The resize drops the character pushed out of column 80, which must not
  // wrap to row 2.
  expected.insert(9, "Z");
  expected.resize(80);
  EXPECT_EQ(ScreenRow(1), expected);
  EXPECT_EQ(ConsoleWhereX(), 11);

  // Line control bytes and ESC sequences push nothing.
  WriteText("\r" + ESC + "[5C\n");
  EXPECT_EQ(ScreenRow(1), expected);
  // The line feed moved the cursor to row 2 with insert mode still on, and that row must be
  // unshifted too.
  EXPECT_EQ(ScreenRow(2).substr(0, 10), std::string("!\"#$%&'()*"));
}

struct InsertFlagCase {
  std::string written;
  bool stillSet;
};

// The repeat commands, 19h and 16h 19h, keep the mode like plain text and ANSI sequences do,
// although the second begins with the same 16h as the commands that end it.
TEST_F(TerminalEmulator, AvatarCommandsEndInsertModeButRepeatsDoNot) {
  const InsertFlagCase cases[] = {
      {Bytes({0x19, 'x', 0x02}), true},
      {Bytes({0x16, 0x19, 0x01, 'y', 0x02}), true},
      {"plain text", true},
      {ESC + "[1m", true},
      {Bytes({0x0C}), false},
      {Bytes({0x16, 0x01, 0x07}), false},
      {Bytes({0x16, 0x02}), false},
      {Bytes({0x16, 0x03}), false},
      {Bytes({0x16, 0x04}), false},
      {Bytes({0x16, 0x05}), false},
      {Bytes({0x16, 0x06}), false},
      {Bytes({0x16, 0x07}), false},
      {Bytes({0x16, 0x08, 0x02, 0x02}), false},
      {Bytes({0x16, 0x0C, 0x07, 0x01, 0x01}), false},
      {Bytes({0x16, 0x0D, 0x07, '.', 0x01, 0x01}), false},
      {Bytes({0x16, 0x0E}), false},
  };
  for (const InsertFlagCase& c : cases) {
    ConsoleGotoXY(5, 5);
    // Set again for every case, because the case before may have cleared it.
    KitOutput.emulator.AvatarInsert = true;
    WriteText(c.written);
    EXPECT_EQ(KitOutput.emulator.AvatarInsert, c.stillSet) << testing::PrintToString(c.written);
  }
}

struct MoveCase {
  int fromX, fromY;
  std::string written;
  int x, y;
};

TEST_F(TerminalEmulator, CursorMovesStayInsideTheWindow) {
  // A move that would leave the window is dropped whole, not shortened: from column 30, ESC[50C
  // reaches 80 but ESC[51C stays at 30. A missing count moves by one, an explicit 0 does not move,
  // and a missing row or column means 1. The AVATAR position gives the row first, so 0Ch 28h is
  // column 40 of row 12.
  const MoveCase cases[] = {
      {1, 1, ESC + "[5;10H", 10, 5},
      {30, 9, ESC + "[H", 1, 1},
      {30, 9, ESC + "[;7f", 7, 1},
      {30, 9, ESC + "[4H", 1, 4},
      {30, 9, ESC + "[26;1H", 30, 9},  // off the screen: ignored
      {30, 9, ESC + "[3A", 30, 6},
      {30, 9, ESC + "[A", 30, 8},
      {30, 3, ESC + "[3A", 30, 3},  // would reach row 0
      {30, 9, ESC + "[2B", 30, 11},
      {30, 9, ESC + "[B", 30, 10},
      {30, 9, ESC + "[20B", 30, 9},  // past row 25
      {30, 9, ESC + "[0B", 30, 9},
      {30, 9, ESC + "[50C", 80, 9},
      {30, 9, ESC + "[51C", 30, 9},
      {30, 9, ESC + "[C", 31, 9},
      {30, 9, ESC + "[29D", 1, 9},
      {30, 9, ESC + "[30D", 30, 9},
      {30, 9, ESC + "[D", 29, 9},
      {30, 9, Bytes({0x16, 0x03}), 30, 8},
      {30, 1, Bytes({0x16, 0x03}), 30, 1},
      {30, 9, Bytes({0x16, 0x04}), 30, 10},
      {30, 25, Bytes({0x16, 0x04}), 30, 25},
      {30, 9, Bytes({0x16, 0x05}), 29, 9},
      {1, 9, Bytes({0x16, 0x05}), 1, 9},
      {30, 9, Bytes({0x16, 0x06}), 31, 9},
      {80, 9, Bytes({0x16, 0x06}), 80, 9},
      {30, 9, Bytes({0x16, 0x08, 0x0C, 0x28}), 40, 12},
      {30, 9, Bytes({0x16, 0x08, 0x1A, 0x28}), 30, 9},
  };
  for (const MoveCase& c : cases) {
    ConsoleGotoXY(c.fromX, c.fromY);
    WriteText(c.written);
    const std::string what =
        testing::PrintToString(c.written) + " from " + std::to_string(c.fromX) + "," + std::to_string(c.fromY);
    EXPECT_EQ(ConsoleWhereX(), c.x) << what;
    EXPECT_EQ(ConsoleWhereY(), c.y) << what;
  }
  EXPECT_EQ(ScreenRow(9), std::string(80, ' '));

  // With the status line on, the window ends at row 23: row 24 lies outside it, and five down from
  // row 20 would be 25, so both moves are ignored.
  DoorStatusLine(1);
  ConsoleGotoXY(30, 20);
  WriteText(ESC + "[24;1H" + ESC + "[5B");
  EXPECT_EQ(ConsoleWhereX(), 30);
  EXPECT_EQ(ConsoleWhereY(), 20);
}

TEST_F(TerminalEmulator, SavedCursorComesBack) {
  WriteText(ESC + "[u");  // nothing noted yet: the cursor stays
  EXPECT_EQ(ConsoleWhereX(), 1);
  ConsoleGotoXY(12, 7);
  // The text and the jump move the cursor away; '!' then overwrites the 'm' of "moved" at 12,7,
  // and the cursor ends one column further.
  WriteText(ESC + "[s" + "moved" + ESC + "[20;60H" + ESC + "[u" + "!");
  EXPECT_EQ(CellChar(12, 7), '!');
  EXPECT_EQ(ConsoleWhereX(), 13);
  EXPECT_EQ(ConsoleWhereY(), 7);
}

TEST_F(TerminalEmulator, LinesInsertedAndDeletedAtTheCursorRow) {
  FillScreenWithRows(0x1F);
  KitOutput.screen.CurrentAttr = 0x30;
  ConsoleGotoXY(9, 3);
  // Works on whole rows whatever the cursor's column is. 'C' moves from row 3 to row 5, and row 25
  // shows row 23's 'W' because the last two rows are pushed off.
  WriteText(ESC + "[2L");
  EXPECT_EQ(CellChar(1, 2), 'B');
  EXPECT_EQ(ScreenRow(3), std::string(80, ' '));
  EXPECT_EQ(ScreenRow(4), std::string(80, ' '));
  EXPECT_EQ(CellAttr(1, 4), 0x30);
  EXPECT_EQ(CellChar(1, 5), 'C');
  EXPECT_EQ(CellChar(1, 25), 'W');

  WriteText(ESC + "[M");
  EXPECT_EQ(ScreenRow(3), std::string(80, ' '));
  EXPECT_EQ(CellChar(1, 4), 'C');
  // Row 3 is blank here, with 'C' and 'D' in rows 4 and 5; deleting those three brings 'E' up.
  WriteText(ESC + "[3M");
  EXPECT_EQ(CellChar(1, 3), 'E');
  EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
}

TEST_F(TerminalEmulator, SequencesSplitAcrossWrites) {
  // The cuts fall inside the numbers 33 and 44, so a half-read number has to survive between
  // writes, and no attribute may change before the "m" arrives.
  WriteText(ESC + "[1;3");
  WriteText("3");
  WriteText(";4");
  EXPECT_EQ(KitOutput.screen.CurrentAttr, 0x07);
  WriteText("4mok");
  EXPECT_EQ(KitOutput.screen.CurrentAttr, 0x1E);
  EXPECT_EQ(ScreenRow(1).substr(0, 3), "ok ");

  WriteText(Bytes({0x16}));
  WriteText(Bytes({0x0D, 0x4F}));
  WriteText(Bytes({'#', 0x01}));
  // The ANSI bytes have been sent, but an AVATAR command is held until its last parameter is in;
  // the 02h completes it and the whole command goes out at once.
  EXPECT_EQ(TakeSent(), ESC + "[1;33;44mok");  // nothing of the fill has gone yet
  WriteText(Bytes({0x02}));
  EXPECT_EQ(TakeSent(), Bytes({0x16, 0x0D, 0x4F, '#', 0x01, 0x02}));
  EXPECT_EQ(ScreenRow(1).substr(0, 5), "ok## ");
  EXPECT_EQ(KitOutput.screen.CurrentAttr, 0x4F);

  // A sequence also spans the 128-byte pieces of one long write.
  const std::string text = std::string(127, '.') + Bytes({0x19, '=', 0x04});
  // The 19h is byte 128, the last of the first piece, with its two parameters in the next. From
  // column 1 of row 10 the 127 dots fill that row and 47 columns of row 11, where the repeat
  // continues.
  ConsoleGotoXY(1, 10);
  WriteText(text);
  EXPECT_EQ(ScreenRow(11).substr(0, 52), std::string(47, '.') + "==== ");
}

TEST_F(TerminalEmulator, ParametersPastTheHundredthAreDropped) {
  // Slot 100 holds 1; the 44 after it and a run of empty parameters have no
  // slot, and however long the run, the count must not come round into the
  // table again.
  for (int run : {0, 150, 205, 300, 460}) {
    KitOutput.screen.CurrentAttr = 0x07;
    ConsoleGotoXY(1, 1);
    // The 99 empty parameters put the 1 in slot 100. For a run above zero the last 44 is number
    // 101 + run: 306 for 205 and 561 for 460, which a count wrapping at 256 would bring back to
    // slots 50 and 49, turning the background blue. With run 0 the digits join to 4444, which
    // without a slot does not end the sequence as 300 does.
    WriteText(ESC + "[" + std::string(99, ';') + "1;44" + std::string(static_cast<size_t>(run), ';') + "44mX");
    EXPECT_EQ(KitOutput.screen.CurrentAttr, 0x0F) << run;
    EXPECT_EQ(KitOutput.screen.RemoteAttr, 0x0F) << run;
    EXPECT_EQ(ScreenRow(1).substr(0, 2), "X ") << run;
  }

  // 255 is the largest number that does not end a sequence. The attribute is still 0Fh from the
  // loop above, and a 5 that got a slot would add the blink bit.
  std::string many = ESC + "[";
  for (int i = 0; i < 150; ++i) many += "255;";
  WriteText(many + "5mY");
  EXPECT_EQ(KitOutput.screen.CurrentAttr, 0x0F);  // 255 is no attribute; the 5 has no slot
  EXPECT_EQ(ScreenRow(1).substr(0, 3), "XY ");
}

TEST_F(TerminalEmulator, PatternRepeatOfTheLongestPatternThatFits) {
  std::string pattern;
  // 251 is FBh, the length byte sent below. Rows of 80 are no multiple of 26, so each row starts
  // with a different letter; 240 bytes fill three rows and the remaining 11 open row 4.
  for (int i = 0; i < 251; ++i) pattern += static_cast<char>('a' + i % 26);
  const std::string seq = Bytes({0x16, 0x19, 0xFB}) + pattern + Bytes({0x01});
  WriteText(seq);
  EXPECT_EQ(TakeSent(), seq);
  EXPECT_EQ(ScreenRow(1), pattern.substr(0, 80));
  EXPECT_EQ(ScreenRow(4).substr(0, 12), pattern.substr(240) + " ");
}

TEST_F(TerminalEmulator, PatternTooLongToHoldEndsAsText) {
  // FCh is 252, one more than the longest pattern that fits. The three bytes of the command then
  // become text, sent and shown as they are, with "abc" following as ordinary characters.
  const std::string written = Bytes({0x16, 0x19, 0xFC}) + "abc";
  WriteText(written);
  EXPECT_EQ(TakeSent(), written);
  EXPECT_EQ(ScreenRow(1).substr(0, 7), Bytes({0x16, 0x19, 0xFC}) + "abc ");

  // Nothing is left pending: the next code works at once.
  WriteText(Bytes({0x16, 0x01, 0x1E}));
  EXPECT_EQ(KitOutput.screen.CurrentAttr, 0x1E);
  EXPECT_EQ(TakeSent(), Bytes({0x16, 0x01, 0x1E}));
}

// The text scan finds the first byte that may end a run wherever it lies
// (in a wide step, across steps, in the tail) and from any start, and takes
// the bytes next to the ones it looks for (1Fh and 20h, 5Fh and 61h, bytes
// from 80h up) for glyphs.
TEST(AnsiTextScan, FindsTheFirstByteThatMayStop) {
  std::string glyphs;
  for (int i = 0; i < 48; ++i) glyphs += "\x20\x5f\x61\x80\xb1\xdb\xff\x7f"[i % 8];
  const auto* base = reinterpret_cast<const uint8_t*>(glyphs.data());
  EXPECT_EQ(AnsiNextMayStop(base, 0, glyphs.size()), glyphs.size());
  // An empty range returns its own start.
  EXPECT_EQ(AnsiNextMayStop(base, 5, 5), 5u);
  for (int stop : {0x00, 0x0A, 0x1B, 0x1F, int{'`'}})
    for (size_t at = 0; at < glyphs.size(); ++at)
      for (size_t from : {size_t{0}, size_t{1}, size_t{9}, at}) {
        // With a later start the stop byte would lie outside the scan, so at would not be the
        // answer.
        if (from > at) continue;
        std::string s = glyphs;
        s[at] = static_cast<char>(stop);
        // A later stop byte is never taken for the first.
        if (at + 3 < s.size()) s[at + 3] = '\x1b';
        const auto* b = reinterpret_cast<const uint8_t*>(s.data());
        EXPECT_EQ(AnsiNextMayStop(b, from, s.size()), at) << stop << " at " << at << " from " << from;
        // The end of the text is the end of the scan, a stop just past it unseen.
        EXPECT_EQ(AnsiNextMayStop(b, from, at), at) << stop << " at " << at << " from " << from;
      }
}

TEST_F(TerminalEmulator, StagesCalledDirectly) {
  // The AVATAR stage hands back text only when it is not part of a sequence.
  EXPECT_EQ(AvatarStage(KitOutput, 'q'), "q");
  EXPECT_EQ(AvatarStage(KitOutput, 0x16), "");
  EXPECT_EQ(AvatarStage(KitOutput, 0x0F), Bytes({0x16, 0x0F}));
  EXPECT_EQ(AvatarStage(KitOutput, 0x19), "");
  EXPECT_EQ(AvatarStage(KitOutput, 0x0C), "");  // the character to repeat
  EXPECT_EQ(AvatarStage(KitOutput, 0x02), "");
  // Only the finished repeat was sent and drawn by the stage itself; the text it handed back
  // reached neither the link nor the screen.
  EXPECT_EQ(TakeSent(), Bytes({0x19, 0x0C, 0x02}));
  EXPECT_EQ(ScreenRow(1).substr(0, 3), Bytes({0x0C, 0x0C, ' '}));

  // ESC without "[" reuses the parameters left by the previous sequence.
  for (char b : ESC + "[1;34m") AnsiStage(KitOutput, static_cast<uint8_t>(b));
  EXPECT_EQ(KitOutput.screen.CurrentAttr, 0x09);
  KitOutput.screen.CurrentAttr = 0x07;
  for (char b : ESC + "m") AnsiStage(KitOutput, static_cast<uint8_t>(b));
  EXPECT_EQ(KitOutput.screen.CurrentAttr, 0x09);
}

// A run of both stages, given whole (longer than the channel's buffer) or
// in short cuts that end anywhere, a sequence cut short given again with
// what follows it: the same screen, cursor and attributes.
TEST_F(TerminalEmulator, ARunShowsTheSameWhateverItsLengthAndCuts) {
  AnsiClassTable classes = kAnsiClasses;
  // Changes a copy of the table so that the two AVATAR lead bytes, 16h and 19h, are handed off
  // instead of being shown as glyphs.
  classes[0x16] = classes[0x19] = kAnsiHandOff;
  std::string stream;
  for (int i = 0; i < 60; ++i) {
    // The remainders have different periods, so colours, repeat counts and run lengths meet in
    // changing combinations, zero counts among them.
    stream += ESC + "[1;3" + std::to_string(i % 8) + "mab";
    // A colour, a repeat and a move, one after the other.
    stream += Bytes({0x16, 0x01, 0x10 + i % 0x60, 0x19, 0xB1, i % 19, 0x16, 0x08, 1 + i % 20, 1 + i % 75});
    stream += "xyz" + ESC + "[" + std::to_string(i % 5) + "C" + std::string(static_cast<size_t>(i % 23), '\xDB');
    if (i % 7 == 6) stream += "\r\n";
  }
  ASSERT_GT(stream.size(), 2 * kTextBufferSize);
  // Packs each cell's character and attribute, the cursor and both colour attributes into one
  // string, so two runs compare with a single ==.
  auto screen = [] {
    std::string g;
    for (int row = 1; row <= kScreenRows; ++row)
      for (int col = 1; col <= kScreenCols; ++col) {
        g += static_cast<char>(ConsoleGetCell(col, row).ch);
        g += static_cast<char>(ConsoleGetCell(col, row).attr);
      }
    return g + std::to_string(LocalScreen.curX) + "," + std::to_string(LocalScreen.curY) + "," +
           std::to_string(KitOutput.screen.CurrentAttr) + "," + std::to_string(KitOutput.screen.RemoteAttr);
  };
  EXPECT_EQ(TerminalShowRun(KitOutput, stream, classes), stream.size());
  const std::string whole = screen();
  for (size_t cut : {1u, 2u, 3u, 5u, 7u, 13u, 64u, 127u, 128u, 129u}) {
    // Each cut size must start from the same screen and attributes as the uncut run did.
    SetUp();
    size_t at = 0;
    while (at < stream.size()) {
      // A result of zero means the piece holds nothing that can be shown yet, so it is offered
      // again one byte longer. The loop ends because the stream closes with plain characters, not
      // with half a sequence.
      size_t length = cut, took = 0;
      while ((took = TerminalShowRun(KitOutput, std::string_view(stream).substr(at, length), classes)) == 0) ++length;
      at += took;
    }
    // Compared inside EXPECT_TRUE, so a failure prints the cut size and not two strings of over
    // 4000 bytes.
    EXPECT_TRUE(screen() == whole) << "cut every " << cut;
  }
}

}  // namespace
