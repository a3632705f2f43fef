/*
 * Checks the exact bytes that colour, cursor, clearing and repeat operations send to a caller
 * under the ANSI, AVATAR and plain emulations, together with the state they leave on the local
 * console. The fixture starts a session on a memory link; a test then sets the emulation flags and
 * a starting state, calls one operation and compares what was sent. TakeSent also empties the
 * capture, so each comparison covers only the bytes since the one before. Local state is placed
 * with console calls or direct assignment, which send nothing.
 */
#include "kit/output/screen_writer.h"

#include <gtest/gtest.h>

#include "kit/link/session_info.h"
#include "kit/output/output_channel.h"
#include "platform/console.h"
#include "support/memory_link.h"
#include "support/test_env.h"

namespace {

// The emulation is held as two flags, so both are written each time and Plain clears both. Setting
// just one would let the emulation of an earlier case show through.
void SetEmulation(EmulationKind e) {
  ThisHost().info.AnsiFlag = e == EmulationKind::Ansi;
  ThisHost().info.AvatarFlag = e == EmulationKind::Avatar;
}

class ScreenWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    StartTestSession();
    UseMemoryLink();
    // Whatever starting the session put on the link is dropped, so a test's first comparison sees
    // its own output alone.
    TakeSent();
  }
};

const std::string ESC = "\x1b";

// Attribute bytes hold the foreground in bits 0-3, with bit 3 as intensity, the background in bits
// 4-6 and blink in bit 7. 0x1E is therefore bright yellow on blue.
struct AttrCase {
  EmulationKind emulation;
  uint8_t from, to;
  std::string codes;
};

// With ANSI, intensity or blink goes off by a reset, which also brings back light grey on black,
// so whatever else is wanted must follow it. From 0x1E to 0x17 the reset already gives foreground
// 7 and just the blue background, 44, is named. AVATAR's colour code switches blink off, so a
// blinking target needs 0x16 0x02 after it, even when blink was on before.
TEST(ColourCodes, EachEmulationNamesOnlyWhatChanged) {
  const AttrCase cases[] = {
      {EmulationKind::Ansi, 0x07, 0x0F, ESC + "[1m"},
      {EmulationKind::Ansi, 0x0F, 0x07, ESC + "[0m"},
      {EmulationKind::Ansi, 0x07, 0x1E, ESC + "[1;33;44m"},
      {EmulationKind::Ansi, 0x1E, 0x17, ESC + "[0;44m"},
      {EmulationKind::Ansi, 0x07, 0x87, ESC + "[5m"},
      {EmulationKind::Ansi, 0x8F, 0x07, ESC + "[0m"},
      {EmulationKind::Ansi, 0x07, 0x01, ESC + "[34m"},
      {EmulationKind::Ansi, 0x0C, 0x04, ESC + "[0;31m"},
      // Blink off with intensity kept, and the other way round: the reset
      // takes both, so the one kept is named again.
      {EmulationKind::Ansi, 0x8F, 0x0F, ESC + "[0;1m"},
      {EmulationKind::Ansi, 0x8F, 0x87, ESC + "[0;5m"},
      {EmulationKind::Ansi, 0x9E, 0x1E, ESC + "[0;1;33;44m"},
      // Colours alone never reset, even back to light grey on black.
      {EmulationKind::Ansi, 0x70, 0x07, ESC + "[37;40m"},
      {EmulationKind::Ansi, 0x07, 0xFF, ESC + "[1;5;47m"},
      {EmulationKind::Ansi, 0x07, 0x07, ""},
      {EmulationKind::Avatar, 0x07, 0x8F, std::string("\x16\x01\x0f\x16\x02", 5)},
      {EmulationKind::Avatar, 0x0F, 0x8F, std::string("\x16\x02", 2)},
      {EmulationKind::Avatar, 0x07, 0x87, std::string("\x16\x02", 2)},
      {EmulationKind::Avatar, 0x8F, 0x0F, std::string("\x16\x01\x0f", 3)},
      {EmulationKind::Avatar, 0x87, 0x8F, std::string("\x16\x01\x0f\x16\x02", 5)},
      {EmulationKind::Avatar, 0x07, 0x1E, std::string("\x16\x01\x1e", 3)},
      {EmulationKind::Avatar, 0x07, 0x07, ""},
      {EmulationKind::Plain, 0x07, 0x1E, ""},
  };
  for (const AttrCase& c : cases)
    EXPECT_EQ(AttrCodes(c.from, c.to, c.emulation), c.codes)
        << static_cast<int>(c.emulation) << ": " << std::hex << int(c.from) << " -> " << int(c.to);
}

TEST_F(ScreenWriter, SendAttrSendsTheCodesAndKeepsTheCallersAttribute) {
  const AttrCase cases[] = {
      {EmulationKind::Ansi, 0x07, 0x1E, ESC + "[1;33;44m"},
      {EmulationKind::Avatar, 0x07, 0x8F, std::string("\x16\x01\x0f\x16\x02", 5)},
      {EmulationKind::Plain, 0x07, 0x1E, ""},
  };
  for (const AttrCase& c : cases) {
    SetEmulation(c.emulation);
    ::KitOutput.screen.CurrentAttr = c.to;
    ::KitOutput.screen.RemoteAttr = c.from;
    // The codes are the difference between RemoteAttr and CurrentAttr; RemoteAttr then takes the
    // new value, from which the next difference starts.
    DoorSendAttr();
    EXPECT_EQ(TakeSent(), c.codes) << static_cast<int>(c.emulation);
    // A plain caller's terminal has no colour to keep.
    EXPECT_EQ(::KitOutput.screen.RemoteAttr, c.emulation == EmulationKind::Plain ? c.from : c.to);
    EXPECT_EQ(::KitOutput.screen.CurrentAttr, c.to);
  }
}

TEST_F(ScreenWriter, TextColorFoldsHighValuesIntoBlink) {
  SetEmulation(EmulationKind::Ansi);
  ::KitOutput.screen.CurrentAttr = 0x17;
  ::KitOutput.screen.RemoteAttr = 0x17;
  // 30 is above 15, so its low four bits give 14 and the rest becomes blink: 0x80 + 0x10 + 0x0E =
  // 0x9E.
  DoorTextColor(30);
  EXPECT_EQ(::KitOutput.screen.CurrentAttr, 0x9E);  // yellow, blinking, background kept
  EXPECT_EQ(TakeSent(), ESC + "[1;5;33m");
  // Just bits 4-6 change, from 1 to 4. PC colour 4 is red, which ANSI numbers 1, hence 41 and not
  // 44.
  DoorTextBackground(4);
  EXPECT_EQ(::KitOutput.screen.CurrentAttr, 0xCE);
  EXPECT_EQ(TakeSent(), ESC + "[41m");
}

struct GotoCase {
  EmulationKind emulation;
  int fromX, fromY, x, y;
  std::string sent;
};

// An ANSI position leaves out a coordinate of 1, so row 1, column 40 is ESC[;40H. A relative move
// wins when it is shorter: from column 10 to 4, ESC[6D has four bytes against six for ESC[5;4H.
// AVATAR has two-byte codes for single steps; otherwise it sends row before column, 12 and 40 as
// 0x0C and 0x28.
TEST_F(ScreenWriter, CursorCodesPickTheShortestForm) {
  const GotoCase cases[] = {
      {EmulationKind::Ansi, 5, 5, 5, 5, ""},
      {EmulationKind::Ansi, 10, 10, 1, 1, ESC + "[H"},
      {EmulationKind::Ansi, 1, 3, 1, 5, ESC + "[5H"},  // ties with ESC[2B; the earlier form wins
      {EmulationKind::Ansi, 10, 5, 4, 5, ESC + "[6D"},
      {EmulationKind::Ansi, 10, 5, 14, 5, ESC + "[4C"},
      {EmulationKind::Ansi, 10, 20, 10, 12, ESC + "[8A"},
      {EmulationKind::Ansi, 30, 20, 40, 1, ESC + "[;40H"},
      {EmulationKind::Ansi, 30, 20, 40, 12, ESC + "[12;40H"},
      {EmulationKind::Avatar, 10, 10, 10, 11, std::string("\x16\x04", 2)},
      {EmulationKind::Avatar, 10, 10, 10, 9, std::string("\x16\x03", 2)},
      {EmulationKind::Avatar, 10, 10, 11, 10, std::string("\x16\x06", 2)},
      {EmulationKind::Avatar, 10, 10, 9, 10, std::string("\x16\x05", 2)},
      {EmulationKind::Avatar, 10, 10, 40, 12, std::string("\x16\x08\x0c\x28", 4)},
  };
  for (const GotoCase& c : cases) {
    SetEmulation(c.emulation);
    ConsoleGotoXY(c.fromX, c.fromY);
    DoorGotoXY(static_cast<uint8_t>(c.x), static_cast<uint8_t>(c.y));
    EXPECT_EQ(TakeSent(), c.sent) << c.fromX << "," << c.fromY << " -> " << c.x << "," << c.y;
    EXPECT_EQ(ConsoleWhereX(), c.x);
    EXPECT_EQ(ConsoleWhereY(), c.y);
  }
}

TEST_F(ScreenWriter, PlainCursorMovesAreWrittenText) {
  SetEmulation(EmulationKind::Plain);
  ConsoleGotoXY(5, 3);
  // CR LF reaches column 1 of row 4, and two spaces then reach column 3.
  DoorGotoXY(3, 4);
  EXPECT_EQ(TakeSent(), "\r\n  ");
  EXPECT_EQ(ConsoleWhereX(), 3);
  EXPECT_EQ(ConsoleWhereY(), 4);
  DoorGotoXY(1, 2);  // no way up: only the column follows
  EXPECT_EQ(TakeSent(), "\x08\x08");
  EXPECT_EQ(ConsoleWhereY(), 4);
  EXPECT_EQ(ConsoleWhereX(), 1);
}

// A step that does not move the cursor ends its direction, so that a walk
// always ends: at the window's bottom a line end scrolls, and while an
// aborted display drops the output, no step moves at all.
TEST_F(ScreenWriter, APlainCursorWalkEndsWhereItsStepsStopMoving) {
  struct Case {
    const char* name;
    bool aborted;
    std::string sent;
    int x, y;
  };
  const Case cases[] = {
      {"scrolled at the bottom", false, "\r\n    ", 5, 10},
      {"aborted", true, "", 1, 10},
  };
  for (const Case& c : cases) {
    SetEmulation(EmulationKind::Plain);
    // Row 10 becomes the bottom, so the walk towards row 12 stops after one line end that leaves
    // the row unchanged. Four spaces still bring the cursor to column 5.
    ConsoleSetWindow(1, 1, 80, 10);
    ConsoleGotoXY(1, 10);
    KitOutput.display.AbortKeys = c.aborted ? "s" : "";
    KitOutput.display.aborted = c.aborted;
    DoorGotoXY(5, 12);
    EXPECT_EQ(TakeSent(), c.sent) << c.name;
    EXPECT_EQ(ConsoleWhereX(), c.x) << c.name;
    EXPECT_EQ(ConsoleWhereY(), c.y) << c.name;
  }
}

TEST_F(ScreenWriter, RowsOfTheStatusLineAreOutOfReach) {
  SetEmulation(EmulationKind::Ansi);
  // Page and window are set by hand as a shown status page leaves them: rows 24 and 25 are taken,
  // and a request for row 25 is held at 23.
  StatusPage() = 1;
  ConsoleSetWindow(1, 1, 80, 23);
  DoorGotoXY(1, 25);
  EXPECT_EQ(ConsoleWhereY(), 23);
}

TEST_F(ScreenWriter, ClearScreenPerEmulation) {
  const std::pair<EmulationKind, std::string> cases[] = {
      {EmulationKind::Ansi, ":\x08 \x08" + ESC + "[0;36m" + ESC + "[2J" + ESC + "[H"},
      {EmulationKind::Avatar, std::string(":\x08 \x08\x16\x01\x03\x0c", 8)},
      {EmulationKind::Plain, std::string(":\x08 \x08\x16\x01\x03\x0c", 8)},
  };
  for (const auto& [emulation, sent] : cases) {
    SetEmulation(emulation);
    // Text in another colour gives the clear something to wipe; on a blank screen the cell checks
    // could pass without it.
    ConsoleWriteText("junk", 0x1F);
    DoorClrScr();
    EXPECT_EQ(TakeSent(), sent);
    EXPECT_EQ(::KitOutput.screen.CurrentAttr, 3);
    EXPECT_EQ(::KitOutput.screen.RemoteAttr, 3);
    EXPECT_EQ(CellChar(1, 1), ' ');
    EXPECT_EQ(CellAttr(1, 1), 3);
    EXPECT_EQ(ConsoleWhereX(), 1);
  }
}

TEST_F(ScreenWriter, ClearToEndOfLine) {
  SetEmulation(EmulationKind::Ansi);
  DoorClrEol();
  EXPECT_EQ(TakeSent(), ESC + "[K");
  SetEmulation(EmulationKind::Avatar);
  DoorClrEol();
  EXPECT_EQ(TakeSent(), std::string("\x16\x07", 2));
  SetEmulation(EmulationKind::Plain);
  // Plain has no erase code, so spaces cover columns 75 to 79, five in all, and the cursor stops
  // at 80.
  ConsoleGotoXY(75, 2);
  DoorClrEol();
  EXPECT_EQ(TakeSent(), "     ");
  EXPECT_EQ(ConsoleWhereX(), 80);
}

// The AVATAR repeat code takes three bytes whatever the count: 0x19, the character, the count. Two
// characters are shorter sent as they are.
TEST_F(ScreenWriter, RepeatCharUsesTheAvatarCodeFromThree) {
  SetEmulation(EmulationKind::Avatar);
  DoorRepeatChar('-', 2);
  EXPECT_EQ(TakeSent(), "--");
  DoorRepeatChar('-', 3);
  EXPECT_EQ(TakeSent(), std::string("\x19-\x03", 3));
  SetEmulation(EmulationKind::Ansi);
  DoorRepeatChar('=', 4);
  EXPECT_EQ(TakeSent(), "====");
  DoorRepeatChar('=', 0);
  EXPECT_EQ(TakeSent(), "");
}

TEST_F(ScreenWriter, SaveAndRestoreABlock) {
  ConsolePutCell(3, 4, Cell{'X', 0x1E});
  ConsoleGotoXY(7, 8);
  ::KitOutput.screen.RemoteAttr = 0x2F;
  const SavedScreen block = DoorSaveScreen(2, 3, 5, 4);
  ConsolePutCell(3, 4, Cell{'Y', 0x07});
  ConsoleGotoXY(1, 1);
  ::KitOutput.screen.RemoteAttr = 7;
  // The colour comes from RemoteAttr at the time of saving and returns in CurrentAttr. Restoring
  // is local, so nothing is sent.
  DoorRestoreScreen(block);
  EXPECT_EQ(CellChar(3, 4), 'X');
  EXPECT_EQ(CellAttr(3, 4), 0x1E);
  EXPECT_EQ(ConsoleWhereX(), 7);
  EXPECT_EQ(::KitOutput.screen.CurrentAttr, 0x2F);
  EXPECT_EQ(TakeSent(), "");
}

}  // namespace
