/*
 * Runs the text helpers against inputs with known results: numbers and hex to text and back,
 * padding, trimming, directory names, upper case, dates and times, and a text drawn on the local
 * screen. The helpers up to the clock test are called directly and their return values compared.
 * The date test puts the global clock in manual mode and must hand it back. The drawing tests
 * share the global console and the current attribute in KitOutput.screen, which a fixture sets
 * before each test so that written cells can be told from untouched ones by their attribute.
 */
#include "kit/link/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kit/output/screen_writer.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace {

TEST(NumToText, DigitsOfPositiveNumbersAndZeroForTheRest) {
  struct Case {
    // INT32_MIN has no positive counterpart in 32 bits, so code that negated its argument first
    // would fail on it.
    int32_t n;
    const char* text;
  } cases[] = {
      {0, "0"}, {-5, "0"}, {INT32_MIN, "0"}, {7, "7"}, {10, "10"}, {1000, "1000"}, {INT32_MAX, "2147483647"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumToText(c.n), c.text) << c.n;
}

TEST(CharRun, RepeatsTheCharacter) {
  EXPECT_EQ(CharRun('x', 0), "");
  EXPECT_EQ(CharRun('\xC4', 3), "\xC4\xC4\xC4");
  EXPECT_EQ(CharRun('-', 255).size(), 255u);
}

TEST(Padding, FillsUpToWidthAndNeverCuts) {
  EXPECT_EQ(PadLeft("7", 2, '0'), "07");
  EXPECT_EQ(PadLeft("123", 2, '0'), "123");
  EXPECT_EQ(PadLeft("ab", 2, '0'), "ab");
  EXPECT_EQ(PadLeft("", 3, '.'), "...");
  EXPECT_EQ(PadLeftSpaces("ab", 4), "  ab");
  EXPECT_EQ(PadRight("ab", 4, '.'), "ab..");
  EXPECT_EQ(PadRight("abcde", 4, '.'), "abcde");
  EXPECT_EQ(PadRightSpaces("ab", 3), "ab ");
  // A width past the counted-string maximum still gives a legal text.
  EXPECT_EQ(PadLeft("x", 300, ' ').size(), kMaxText);
  EXPECT_EQ(PadRight("x", 300, ' ').size(), kMaxText);
}

TEST(Trim, RemovesEveryKindOfBlank) {
  // The length is given because the text starts with a NUL; built from the pointer alone, the
  // string would end there and be empty.
  const std::string blanks("\0\t \xFF", 4);
  EXPECT_EQ(TrimLeft(blanks + "a b" + blanks), "a b" + blanks);
  EXPECT_EQ(TrimRight(blanks + "a b" + blanks), blanks + "a b");
  EXPECT_EQ(Trim(blanks + "a b" + blanks), "a b");
  EXPECT_EQ(Trim(blanks), "");
  EXPECT_EQ(Trim("\xFE"), "\xFE");  // a neighbour of FFh is not blank
  // A line feed stays: the blanks are NUL, tab, space and FFh.
  EXPECT_FALSE(IsBlank('\x0A'));
}

TEST(LastChar, IsNulForTheEmptyText) {
  EXPECT_EQ(LastChar(""), '\0');
  EXPECT_EQ(LastChar("ab"), 'b');
}

TEST(DirWithSlash, AddsOneSlashToADirectoryName) {
  // Blanks at both ends go first, so a name of blanks ends up empty and gets no slash. A name
  // ending in ':', '\' or '/' is left as it is; any other gets '/', even after backslashes.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"C:", "C:"},
      {"  C:\\RA  ", "C:\\RA/"},
      {"C:\\RA\\", "C:\\RA\\"},
      {"/bbs/ra/", "/bbs/ra/"},
      {" /bbs/ra\t", "/bbs/ra/"},
  };
  for (const Case& c : cases) EXPECT_EQ(DirWithSlash(c.in), c.out) << '"' << c.in << '"';
}

TEST(UpCaseChar, RaisesLettersAndTheEightCodePageLetters) {
  struct Case {
    uint8_t in, out;
  } cases[] = {
      {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'`', '`'},   {'{', '{'},   {'5', '5'},
      {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F}, {0x87, 0x80}, {0x91, 0x92},
      {0x94, 0x99}, {0xA4, 0xA5}, {0x85, 0x85}, {0x83, 0x83}, {0xA0, 0xA0}, {0x9A, 0x9A},
  };
  for (const Case& c : cases) {
    // Compared as uint8_t because plain char may be signed: 9Ah would then come back as -102 and
    // not equal 154.
    EXPECT_EQ(static_cast<uint8_t>(UpCaseChar(static_cast<char>(c.in))), c.out) << std::hex << int{c.in};
  }
  EXPECT_EQ(UpCaseText("sm\x94rg\x85s 1"), "SM\x99RG\x85S 1");
}

TEST(TextToNum, WholeTextSignedDecimalOrZero) {
  // Blanks around the number are dropped, but one inside it spoils the whole text. A value outside
  // 32 bits gives 0 and is not clamped, so a result of 0 does not tell a caller whether the text
  // was a number.
  struct Case {
    const char* text;
    int32_t n;
  } cases[] = {
      {" 42 ", 42},
      {"4x", 0},
      {"x4", 0},
      {"4 2", 0},
      {"", 0},
      {"-", 0},
      {"+", 0},
      {"-17", -17},
      {"+17", 17},
      {"\t007\xFF", 7},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"99999999999999999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToNum(c.text), c.n) << '"' << c.text << '"';
}

TEST(Hex, ByteToHexAndBack) {
  EXPECT_EQ(ByteToHex(0x00), "00");
  EXPECT_EQ(ByteToHex(0x0F), "0F");
  EXPECT_EQ(ByteToHex(0xA5), "A5");
  EXPECT_EQ(ByteToHex(0xFF), "FF");
  // Characters that are not hex digits are skipped and the last two digits count: "1G2" reads as
  // 12h, and "123" runs through 01h and 12h to 23h.
  struct Case {
    const char* text;
    uint8_t value;
  } cases[] = {
      {"", 0x00}, {"1G2", 0x12}, {"123", 0x23}, {"ff", 0xFF}, {"aB", 0xAB}, {"$1f", 0x1F}, {"G", 0x00},
  };
  for (const Case& c : cases) EXPECT_EQ(HexToByte(c.text), c.value) << '"' << c.text << '"';
}

TEST(DateTime, TwoDigitFieldsFromTheClock) {
  // 09:05:07.30 on 7 March 2000.
  ClockUseManual(((9 * 60 + 5) * 60 + 7) * 1000 + 300, 2000, 3, 7);
  EXPECT_EQ(DateText(), "03-07-00");
  EXPECT_EQ(TimeText(false, false), "09:05");
  EXPECT_EQ(TimeText(true, false), "09:05:07");
  EXPECT_EQ(TimeText(true, true), "09:05:07.30");
  // The two flags work separately: without seconds the hundredths follow the minutes directly.
  EXPECT_EQ(TimeText(false, true), "09:05.30");
  ClockUseManual(((23 * 60 + 59) * 60 + 59) * 1000 + 990, 2026, 12, 21);
  EXPECT_EQ(DateText(), "12-21-26");
  EXPECT_EQ(TimeText(true, true), "23:59:59.99");
  // The manual clock is global and would stay set for later tests in this process.
  ClockUseReal();
}

class PutTextAtTest : public ::testing::Test {
 protected:
  // 1Eh differs from the 7 of a freshly reset cell, which is what WrittenCells relies on. The
  // cursor is parked away from the corner so that a move would show.
  void SetUp() override {
    ConsoleReset();
    ConsoleGotoXY(5, 6);
    KitOutput.screen.CurrentAttr = 0x1E;
  }
  void TearDown() override { KitOutput.screen.CurrentAttr = 7; }

  // Neighbouring cells get different digits, so a text drawn one column off is noticed.
  static std::string Digits(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
    return s;
  }
  // Number of cells on the row that PutTextAt has written (their attribute).
  static int WrittenCells(int row) {
    int n = 0;
    for (int col = 1; col <= kScreenCols; ++col) n += ConsoleGetCell(col, row).attr == 0x1E;
    return n;
  }
};

TEST_F(PutTextAtTest, CutsAtTheRightEdge) {
  // Column and row count from 0 here, while console cells count from 1, so row 2 is read back as
  // row 3. The cells written are the smaller of the length and 80 - column: 85 characters at
  // column 10 leave 70, and column 80 leaves none.
  struct Case {
    int column;
    size_t length;
    int cells;
  } cases[] = {{10, 85, 70}, {0, 85, 80}, {0, 80, 80}, {79, 5, 1}, {80, 5, 0}, {3, 4, 4}, {3, 0, 0}};
  for (const Case& c : cases) {
    // Clears the cells of the case before, which would otherwise be counted again.
    ConsoleReset();
    std::string text = Digits(c.length);
    PutTextAt(c.column, 2, text);
    EXPECT_EQ(WrittenCells(3), c.cells) << "column " << c.column << ", length " << c.length;
    for (int i = 0; i < c.cells; ++i) {
      Cell cell = ConsoleGetCell(c.column + i + 1, 3);
      ASSERT_EQ(cell.ch, static_cast<uint8_t>(text[static_cast<size_t>(i)])) << "column " << c.column << ", cell " << i;
    }
  }
}

TEST_F(PutTextAtTest, WritesOnlyItsCellsAndLeavesTheCursor) {
  // Row 24 is the bottom screen row, where text running past the edge could wrap and scroll the
  // screen. The last cell holds character 69 of the text, a '9'.
  PutTextAt(10, 24, Digits(85));
  EXPECT_EQ(ConsoleGetCell(10, 25).attr, 7);  // the cell before column 10 (0-based)
  EXPECT_EQ(ConsoleGetCell(11, 25).ch, '0');
  EXPECT_EQ(ConsoleGetCell(80, 25).ch, '9');
  EXPECT_EQ(WrittenCells(25), 70);
  for (int row = 1; row < kScreenRows; ++row) EXPECT_EQ(WrittenCells(row), 0) << row;
  EXPECT_EQ(LocalScreen.curX, 5);
  EXPECT_EQ(LocalScreen.curY, 6);
}

// The call ends the process with code 255, so it runs in a child process; the empty pattern
// accepts whatever is printed.
TEST(PutTextAtDeathTest, RowBelowTheScreenIsAProgrammingError) {
  EXPECT_EXIT(PutTextAt(0, 25, "x"), ::testing::ExitedWithCode(255), "");
}

}  // namespace
