// The setup screen's stored image: its decoder, the encoder that makes it from
// the readable picture, and where the picture puts what the editor relies on.
#include "setup/setup_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "setup/crunched_screen.h"
#include "support/test_env.h"
#include "tools/screen_crunch.h"

namespace {

const std::string kPicturePath = std::string(QUIP_SOURCE_DIR) + "/setup/setup_screen.txt";
const std::string kImagePath = std::string(QUIP_SOURCE_DIR) + "/setup/setup_screen.inc";

// A crunched byte string and the one cell that shows its effect. Where one look is not enough, the
// same bytes appear in two cases with different cells.
struct DecodeCase {
  const char* name;
  std::string bytes;
  int col, row;  // a cell to look at
  uint8_t ch, attr;
};

TEST(CrunchedScreen, DecodesEachKindOfByte) {
  const std::string fullRow(80, 'a');
  // The colour starts at 0 and is built up in halves: 03h sets foreground 3 and 14h background 4,
  // which makes 43h in either order. A run's count is one less than its cells, so 19h 02h blanks
  // columns 1 to 3 and the z falls in column 4.
  const DecodeCase cases[] = {
      {"foreground", "\x0Ahk", 2, 1, 'k', 0x0A},
      {"background keeps foreground", std::string("\x03\x14x", 3), 1, 1, 'x', 0x43},
      {"foreground keeps background", std::string("\x14\x03x", 3), 1, 1, 'x', 0x43},
      {"row end after a short row", "gh\x18q", 1, 2, 'q', 0},
      {"row end after a full row moves one row", fullRow + "\x18q", 1, 2, 'q', 0},
      {"blank run is n + 1 cells", "\x07\x19\x02z", 4, 1, 'z', 7},
      {"blank run in the current colour", "\x0E\x19\x02z", 3, 1, ' ', 0x0E},
      {"character run is n + 1 cells", "\x09\x1A\x04#", 5, 1, '#', 9},
      {"character run ends there", "\x09\x1A\x04#", 6, 1, '.', 7},
      {"blink toggles", "\x07\x1Bk\x1Bm", 1, 1, 'k', 0x87},
      {"blink toggles back", "\x07\x1Bk\x1Bm", 2, 1, 'm', 0x07},
      {"1Ch-1Fh carry nothing", "\x1C\x1D\x1E\x1Fq", 1, 1, 'q', 0},
      {"a cut-off run draws nothing", "\x1A\x05", 1, 1, '.', 7},
  };
  for (const DecodeCase& c : cases) {
    ConsoleReset();
    // The dots mark cells the decoder has not touched. Without them a blank it drew would look the
    // same as a cell it never reached.
    for (int col = 1; col <= 8; ++col) ConsolePutCell(col, 1, Cell{'.', 7});
    DecodeCrunched(c.bytes);
    EXPECT_EQ(ConsoleGetCell(c.col, c.row).ch, c.ch) << c.name;
    EXPECT_EQ(ConsoleGetCell(c.col, c.row).attr, c.attr) << c.name;
  }
}

TEST(CrunchedScreen, NothingFallsBelowTheLastRow) {
  ConsoleReset();
  // 24 row ends lead to row 25 and 80 letters fill it, so the rest would belong to a row 26. It
  // must be dropped, with no scrolling and no return to the top.
  DecodeCrunched(std::string(24, '\x18') + std::string(80, 'y') + "zz\x19\x10\x18w");
  EXPECT_EQ(ConsoleGetCell(80, 25).ch, 'y');
  EXPECT_EQ(ConsoleGetCell(1, 1).ch, ' ');
}

TEST(ScreenCrunch, UsesRunsAndChangesColourOnlyWhenItChanges) {
  ScreenPicture pic;
  std::string error;
  std::string text = "note\n--- picture ---\nAAAAA  BCCC  D\n";
  // Each section needs 25 rows, so 24 empty ones follow the first.
  for (int i = 1; i < 25; ++i) text += "\n";
  text += "--- colours ---\n77777  7777  F\n";
  for (int i = 1; i < 25; ++i) text += "\n";
  ASSERT_TRUE(ParseScreenPicture(text, pic, error)) << error;
  // The blanks of any colour between same-coloured letters need no colour
  // byte; three equal characters are cheaper as they stand.
  const std::string row1 = {'\x07', '\x1A', '\x04', 'A',    '\x19', '\x01', 'B',
                            'C',    'C',    'C',    '\x19', '\x01', '\x0F', 'D'};
  // An empty row costs only the row end before it. The last row has none after it, which makes 24
  // for 25 rows.
  EXPECT_EQ(CrunchScreen(pic), row1 + std::string(24, '\x18'));
}

TEST(ScreenCrunch, RefusesMalformedPictures) {
  const std::string rows24(24, '\n');
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"no picture", "hello\n", "no \"--- picture ---\""},
      {"a letter without colour", "--- picture ---\nab\n" + rows24 + "--- colours ---\n7\n" + rows24,
       "line 28: column 2: a character without a colour"},
      {"not a colour", "--- picture ---\n" + rows24 + "\n--- colours ---\nx\n" + rows24, "line 28: column 1"},
      {"no glyph", "--- picture ---\n\xE2\x82\xAC\n" + rows24 + "--- colours ---\n" + rows24 + "\n",
       "line 2: column 1: not a code page 437 character"},
      {"too short", "--- picture ---\n" + rows24 + "\n--- colours ---\n", "ends before"},
  };
  for (const auto& c : cases) {
    ScreenPicture pic;
    std::string error;
    EXPECT_FALSE(ParseScreenPicture(c.text, pic, error)) << c.name;
    // The table holds only a part of each message, so it is searched for rather than compared.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

TEST(ScreenCrunch, GlyphTableAgreesWithTheConsole) {
  // The table begins at 80h, so FFh is its entry 127. The way back must return the same byte,
  // which also means that no two high bytes may share a code point.
  for (int b = 0x80; b <= 0xFF; ++b) {
    EXPECT_EQ(kCp437High[b - 0x80], Cp437ToUnicode(static_cast<uint8_t>(b))) << std::hex << b;
    EXPECT_EQ(Cp437FromCodePoint(Cp437ToUnicode(static_cast<uint8_t>(b))), b) << std::hex << b;
  }
}

// The committed image is what the tool makes of the committed picture.
TEST(SetupScreen, ImageIsInStepWithItsPicture) {
  ScreenPicture pic;
  std::string error;
  ASSERT_TRUE(ParseScreenPicture(ReadFile(kPicturePath), pic, error)) << error;
  // The comparison is with the text of the .inc file, so a hand edit of its layout fails as well
  // as a changed byte.
  EXPECT_EQ(FormatByteList(CrunchScreen(pic), "setup_screen.txt"), ReadFile(kImagePath))
      << "setup_screen.inc is stale: regenerate it with crunch_screen (see setup_screen.txt)";
}

TEST(SetupScreen, DecodedImageIsThePicture) {
  ScreenPicture pic;
  std::string error;
  ASSERT_TRUE(ParseScreenPicture(ReadFile(kPicturePath), pic, error)) << error;
  ConsoleReset();
  DecodeCrunched(SetupScreenImage());
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      const Cell cell = ConsoleGetCell(col, row);
      ASSERT_EQ(cell.ch, pic.ch[row - 1][col - 1]) << col << "," << row;
      // A negative colour means the picture names none for this cell, as it may for a blank. The
      // image then leaves whatever colour was current, so only the character is compared.
      if (pic.colour[row - 1][col - 1] >= 0) {
        ASSERT_EQ(cell.attr, pic.colour[row - 1][col - 1]) << col << "," << row;
      }
    }
}

std::string TextAt(int col, int row, size_t length) {
  std::string s;
  for (size_t i = 0; i < length; ++i) s += static_cast<char>(ConsoleGetCell(col + static_cast<int>(i), row).ch);
  return s;
}

TEST(SetupScreen, LabelsAndValuePlacesWhereTheEditorWrites) {
  ConsoleReset();
  DecodeCrunched(SetupScreenImage());
  // The labels fix where the values begin: "Anonymous String [" has 18 characters from column 36,
  // so its text starts at 54 and, 20 cells later, the bracket stands at 74. In the same way the
  // censor string starts at 51 and ends before 71.
  const struct {
    int col, row;
    std::string text;
  } labels[] = {
      {13, 13, "Starting Color"},
      {13, 14, "Menu Color Low"},
      {13, 15, "Menu Color Norm"},
      {13, 16, "Menu Color High"},
      {13, 17, "Line Color Low"},
      {13, 18, "Line Color Norm"},
      {13, 19, "Line Color High"},
      {13, 20, "Name Color Low"},
      {13, 21, "Name Color Norm"},
      {13, 22, "Name Color High"},
      {13, 23, "Censor Color"},
      {36, 16, "Censor BBS Adverts "},
      {36, 17, "Maximum Name Length "},
      {36, 18, "Anonymous String ["},
      {74, 18, "]"},
      {36, 19, "Censor String ["},
      {71, 19, "]"},
      {36, 22, "Quit "},
      {72, 9, "-SETUP-"},
  };
  for (const auto& l : labels) EXPECT_EQ(TextAt(l.col, l.row, l.text.size()), l.text) << l.text;
  for (int col = 72; col <= 78; ++col) EXPECT_EQ(ConsoleGetCell(col, 9).attr, 4);

  // Marker, swatch and value places are blank, so what the editor draws there
  // stands alone.
  for (int row = 13; row <= 23; ++row) {
    // Column 10 takes the marker and column 29 the swatch of each colour row.
    EXPECT_EQ(ConsoleGetCell(10, row).ch, ' ') << row;
    EXPECT_EQ(ConsoleGetCell(29, row).ch, ' ') << row;
  }
  for (int row : {16, 17, 18, 19, 22}) EXPECT_EQ(ConsoleGetCell(34, row).ch, ' ') << row;
  EXPECT_EQ(TextAt(54, 18, 20), std::string(20, ' '));
  EXPECT_EQ(TextAt(51, 19, 20), std::string(20, ' '));
  EXPECT_EQ(TextAt(55, 16, 5), std::string(5, ' '));
  // Eleven cells for the save prompt, and below it 26 for the hint about the arrow keys.
  EXPECT_EQ(TextAt(41, 22, 11), std::string(11, ' '));
  EXPECT_EQ(TextAt(36, 23, 26), std::string(26, ' '));

  // The banner is drawn in green, light green and dark grey only.
  for (int row = 2; row <= 9; ++row)
    for (int col = 1; col <= 71; ++col) {
      const Cell cell = ConsoleGetCell(col, row);
      // A blank shows no foreground and may carry whatever colour was current, so its attribute
      // says nothing about the banner.
      if (cell.ch == ' ') continue;
      EXPECT_TRUE(cell.attr == 2 || cell.attr == 10 || cell.attr == 8) << col << "," << row;
    }
}

}  // namespace
