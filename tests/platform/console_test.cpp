#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Row(int row, int from = 1, int to = 80) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(ConsoleGetCell(c, row).ch);
  return s;
}

class Console : public ::testing::Test {
 protected:
  void SetUp() override { ConsoleReset(); }
};

TEST_F(Console, WritingAtTheRightEdgeWrapsAtOnce) {
  ConsoleGotoXY(79, 1);
  ConsoleWriteText("ab", 0x1E);
  EXPECT_EQ(Row(1, 79, 80), "ab");
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 2);
  EXPECT_EQ(ConsoleGetCell(80, 1).attr, 0x1E);
}

TEST_F(Console, LineFeedAtTheBottomScrollsTheWindow) {
  ConsoleSetWindow(5, 2, 10, 4);
  ConsoleWriteText("one\r\ntwo\r\nsix\r\n", 7);
  // Only the window moved: "one" scrolled away, the cursor is on the last row.
  EXPECT_EQ(Row(2, 5, 10), "two   ");
  EXPECT_EQ(Row(3, 5, 10), "six   ");
  EXPECT_EQ(Row(4, 5, 10), "      ");
  EXPECT_EQ(ConsoleWhereY(), 3);
  EXPECT_EQ(Row(1), std::string(80, ' '));
}

TEST_F(Console, ControlCharacters) {
  ConsoleWriteText("abc\x08\x08X\x07\r", 7);
  EXPECT_EQ(Row(1, 1, 3), "aXc");
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(LocalScreen.bells, 1u);
  ConsoleWriteText("\x08", 7);  // at the left edge: stays
  EXPECT_EQ(ConsoleWhereX(), 1);
  ConsoleWriteText("\x01\x1b", 7);  // other control bytes are glyphs
  EXPECT_EQ(ConsoleGetCell(1, 1).ch, 0x01);
  EXPECT_EQ(ConsoleGetCell(2, 1).ch, 0x1b);
}

TEST_F(Console, MovesOutsideTheWindowAreIgnored) {
  ConsoleSetWindow(1, 1, 80, 23);
  ConsoleGotoXY(10, 5);
  ConsoleGotoXY(10, 24);
  ConsoleGotoXY(81, 1);
  ConsoleGotoXY(0, 1);
  EXPECT_EQ(ConsoleWhereX(), 10);
  EXPECT_EQ(ConsoleWhereY(), 5);
}

TEST_F(Console, ClearsAndLineEdits) {
  for (int r = 1; r <= 25; ++r) {
    ConsoleGotoXY(1, r);
    ConsoleWriteText(std::string(1, static_cast<char>('A' + r - 1)), 7);
  }
  ConsoleGotoXY(1, 3);
  ConsoleInsertLine(0x10);
  EXPECT_EQ(Row(3, 1, 1), " ");
  EXPECT_EQ(ConsoleGetCell(1, 3).attr, 0x10);
  EXPECT_EQ(Row(4, 1, 1), "C");
  EXPECT_EQ(Row(25, 1, 1), "X");  // Y fell off the bottom
  ConsoleDeleteLine(7);
  EXPECT_EQ(Row(3, 1, 1), "C");
  EXPECT_EQ(Row(25, 1, 1), " ");
  ConsoleGotoXY(1, 2);
  ConsoleClearEol(0x4F);
  EXPECT_EQ(ConsoleGetCell(80, 2).attr, 0x4F);
  ConsoleClearWindow(0x21);
  EXPECT_EQ(ConsoleGetCell(40, 12).attr, 0x21);
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 1);
}

// Scrolling the full width only reorders rows; after more scrolls than the
// window has rows, and line edits on top, every row still shows what it
// should and the rows outside the window are untouched.
TEST_F(Console, FullWidthScrollsKeepEveryRowInItsPlace) {
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      ConsolePutCell(c, r, Cell{static_cast<uint8_t>('A' + r - 1), static_cast<uint8_t>(r)});
  ConsoleSetWindow(1, 2, 80, 24);
  ConsoleGotoXY(1, 23);
  // 30 rows written at the bottom: rows 2-24 show the last 23 of them.
  for (int i = 0; i < 30; ++i) ConsoleWriteText("\r\n" + std::to_string(i), 0x1F);
  auto two = [](int n) { return n < 10 ? std::to_string(n) + " " : std::to_string(n); };
  for (int r = 2; r <= 24; ++r) EXPECT_EQ(Row(r, 1, 2), two(r + 5)) << r;
  EXPECT_EQ(Row(1), std::string(80, 'A'));
  EXPECT_EQ(Row(25), std::string(80, 'Y'));
  EXPECT_EQ(ConsoleGetCell(1, 25).attr, 25);
  EXPECT_EQ(ConsoleGetCell(80, 10).attr, 0x1F);  // the blank part of a new row
  ConsoleGotoXY(1, 4);                           // screen row 5
  ConsoleInsertLine(0x70);
  EXPECT_EQ(Row(5), std::string(80, ' '));
  EXPECT_EQ(Row(6, 1, 2), "10");
  EXPECT_EQ(Row(24, 1, 2), "28");  // 29 fell off the bottom of the window
  ConsoleGotoXY(1, 1);             // screen row 2
  ConsoleDeleteLine(0x07);
  EXPECT_EQ(Row(2, 1, 2), "8 ");
  EXPECT_EQ(Row(4), std::string(80, ' '));
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_EQ(Row(25), std::string(80, 'Y'));
  // A window narrower than the screen moves only its own columns.
  std::string before[26];
  for (int r = 1; r <= 25; ++r) before[r] = Row(r);
  ConsoleSetWindow(2, 2, 2, 24);
  ConsoleScrollUp(7);
  for (int r = 1; r <= 25; ++r) {
    std::string expected = before[r];
    if (r >= 2 && r <= 24) expected[1] = r < 24 ? before[r + 1][1] : ' ';
    EXPECT_EQ(Row(r), expected) << r;
  }
}

// The grid, cursor included, as compared below.
std::string Grid() {
  std::string g;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      g += static_cast<char>(ConsoleGetCell(c, r).ch);
      g += static_cast<char>(ConsoleGetCell(c, r).attr);
    }
  return g + static_cast<char>(LocalScreen.curX) + static_cast<char>(LocalScreen.curY);
}

// The run writers draw what ConsoleWriteChar draws one byte at a time: up to
// the window's right edge, wrapping there and scrolling at its bottom, from
// any cursor. A repeat is a run of its first glyph.
TEST_F(Console, GlyphRunsDrawAsCharacterByCharacter) {
  struct Case {
    const char* what;
    int left, top, right, bottom, x, y;
    std::string text;
    size_t glyphs;  // how many lead up to a control byte or ESC
  };
  const std::string long1(170, '\xB1');
  std::vector<Case> cases = {
      {"to the right edge and on", 1, 1, 80, 25, 75, 3, long1 + "\x1b[m", 170},
      {"ending on the right edge", 1, 1, 80, 25, 71, 1, std::string(10, 'a') + "\r", 10},
      {"a narrow window that scrolls", 11, 20, 30, 22, 15, 3, long1, 170},
      {"a one-column window", 40, 5, 40, 7, 1, 1, "abcdef\x07", 6},
      {"stops at once", 1, 1, 80, 25, 1, 1, "\nabc", 0},
      {"bytes below 20h that are glyphs", 1, 1, 80, 25, 78, 24, "\x01\x02\x0b\x0c\x1a\x1c\xff x\x08", 9},
  };
  // Runs of every length up to past two blocks, where a whole block fits on
  // the row or the window and where it does not: the cells past a run stay
  // as they were.
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP";
  for (size_t n = 0; n <= 2 * kGlyphBlock + 2; ++n)
    for (int x : {1, 41, 48, 64, 65, 66, 79}) cases.push_back({"a run", 1, 1, 80, 25, x, 2, letters + "\r", n});
  for (size_t n = 1; n <= kGlyphBlock + 2; ++n) cases.push_back({"a run in a window", 11, 4, 30, 6, 5, 1, letters, n});
  // The row the run is on is the last stored one and the one above: the
  // block past the run's end stays out of what is shown.
  for (int y : {1, 24, 25}) cases.push_back({"a run near the last column", 1, 1, 80, 25, 70, y, letters + "\r", 9});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.glyphs) + " at " + std::to_string(c.x));
    auto start = [&] {
      ConsoleReset();
      for (int r = 1; r <= 25; ++r)
        for (int col = 1; col <= 80; ++col) ConsolePutCell(col, r, Cell{static_cast<uint8_t>('A' + r % 26), 0x17});
      ConsoleSetWindow(c.left, c.top, c.right, c.bottom);
      ConsoleGotoXY(c.x, c.y);
    };
    start();
    for (size_t i = 0; i < c.glyphs; ++i) ConsoleWriteChar(static_cast<uint8_t>(c.text[i]), 0x4E);
    const std::string expected = Grid();
    start();
    ConsoleWriteGlyphs(std::string_view(c.text).substr(0, c.glyphs), 0x4E);
    EXPECT_TRUE(Grid() == expected) << c.what;
    // Whole blocks readable from the run's start, and only the run itself.
    const std::string readable = c.text + std::string(2 * kGlyphBlock, '\xDB');
    for (size_t more : {readable.size() - c.glyphs, size_t{0}}) {
      start();
      ConsoleWriteGlyphRun(reinterpret_cast<const uint8_t*>(readable.data()), c.glyphs, c.glyphs + more, 0x4E);
      EXPECT_TRUE(Grid() == expected) << c.what << ", " << more << " more readable";
    }

    const uint8_t first = static_cast<uint8_t>(c.text[0]);
    start();
    for (size_t i = 0; i < c.glyphs; ++i) ConsoleWriteChar(first, 0x4E);
    const std::string repeated = Grid();
    start();
    ConsoleRepeatGlyph(first, c.glyphs, 0x4E);
    EXPECT_TRUE(Grid() == repeated) << c.what;
  }
}

TEST_F(Console, EveryChangeIsSeen) {
  uint64_t g = LocalScreen.generation;
  ConsolePutCell(5, 5, Cell{'x', 7});
  EXPECT_NE(LocalScreen.generation, g);
  g = LocalScreen.generation;
  ConsoleGotoXY(1, 1);  // already there: nothing new
  EXPECT_EQ(LocalScreen.generation, g);
}

}  // namespace
