#include "door/line_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include "door/door_config.h"
#include "door/main_flow.h"
#include "door/wall_store.h"
#include "kit/link/session_info.h"
#include "kit/output/screen_writer.h"
#include "kit/session/hotkeys.h"
#include "platform/keyboard.h"
#include "support/line_entry_session.h"
#include "support/memory_link.h"
#include "support/test_env.h"

namespace {

using wall_layout::MenuItem;

const std::string kRight("\0M", 2);
const std::string kLeft("\0K", 2);
const std::string kUp("\0H", 2);

class LineEntry : public LineEntrySession {};

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

TEST_F(LineEntry, PlainLineIsColouredByClass) {
  Enter("hello\r");
  EXPECT_TRUE(door.LineWritten);
  EXPECT_EQ(Newest().author, "Bob \xE8 ");
  EXPECT_EQ(Newest().line, Bytes({0x2A, 'h', 0x32, 'e', 0x2A, 'l', 0x2A, 'l', 0x32, 'o'}));
  // The screen shows it in the same colours, from column 13.
  EXPECT_EQ(ScreenRow(21).substr(12, 5), "hello");
  EXPECT_EQ(CellAttr(13, 21), 2);
  EXPECT_EQ(CellAttr(14, 21), 10);
  EXPECT_NE(Log().find("\xEDQUiPWALLER\xED Demo Caller wrote: hello\r\n"), std::string::npos) << Log();
}

TEST_F(LineEntry, ColourKeyKeepsTheLineAsTyped) {
  Enter(kRight + "hi\r");  // 15 wraps to 1
  EXPECT_EQ(Newest().line, Bytes({0x29, 'h', 0x29, 'i'}));
  EXPECT_EQ(CellAttr(13, 21), 1);
}

TEST_F(LineEntry, SevenDigitsMakeAnAdvert) {
  Enter("call 5551234\r");
  EXPECT_EQ(Newest().line.size(), 2 * door.config.CensorString.size());
  std::string censor;
  for (char c : door.config.CensorString) censor += std::string{static_cast<char>(15 + 40), c};
  EXPECT_EQ(Newest().line, censor);
  EXPECT_EQ(ScreenRow(21).substr(12, door.config.CensorString.size()), door.config.CensorString);
  // The log keeps what was typed.
  EXPECT_NE(Log().find("wrote: call 5551234\r\n"), std::string::npos);
}

TEST_F(LineEntry, AdvertRuleCases) {
  struct Case {
    const char* name;
    std::string keys;
    uint8_t censorSwitch;
    bool censored;
  };
  const Case cases[] = {
      {"six digits", "555123\r", 1, false},
      {"seven digits erased still count", "1234567\b\b\b\b\b\b\bab\r", 1, true},
      {"colour keys do not save an advert", kRight + "1234567\r", 1, true},
      {"switched off", "5551234\r", 0, false},
  };
  for (const Case& c : cases) {
    SetUp();
    door.config.CensorAdverts = c.censorSwitch;
    Enter(c.keys);
    const bool censored = Newest().line.find("CENSORED") != std::string::npos || Newest().line == [this] {
      std::string s;
      for (char ch : door.config.CensorString) s += std::string{static_cast<char>(55), ch};
      return s;
    }();
    EXPECT_EQ(censored, c.censored) << c.name;
  }
}

TEST_F(LineEntry, CancelledEntriesStoreAndLogNothing) {
  const std::string cases[] = {"\r", "abc\x1b", "\b\r", "\t\x01\x1a\r"};
  for (const std::string& keys : cases) {
    SetUp();
    Enter(keys);
    EXPECT_FALSE(door.LineWritten);
    EXPECT_TRUE(door.EntryCancelled);
    EXPECT_TRUE(door.entry.PlainText.empty());
    EXPECT_EQ(Newest().author, " ");
    EXPECT_EQ(Log(), "");
  }
}

TEST_F(LineEntry, ControlBytesNeverEnterALine) {
  // DEL is never stored: it erases (the Backspace of today's terminals).
  Enter(
      "a\tb\x01\x0b\x06"
      "c`\x7f"
      "d\r");
  EXPECT_EQ(door.entry.PlainText, "abcd");
  EXPECT_EQ(Newest().line.find('\x7f'), std::string::npos);
}

// The host's record may hold any byte in a name. The wall file keeps its 22
// lines (a CR LF in a handle once split the caller's entry, and the next
// start read "il" as a wall line), and no escape or bell reaches the callers
// who read the wall later.
TEST_F(LineEntry, ControlBytesInTheAuthorAreDroppedBeforeTheCut) {
  struct Case {
    MenuItem item;
    std::string name;
    std::string author;  // as stored, without " \xE8 "
  };
  const Case cases[] = {
      {MenuItem::Handle, "Ev\r\nil", "Evil"},
      {MenuItem::Handle,
       "\x1b[2J"
       "Bo\x07\x07",
       "[2JBo"},
      {MenuItem::Name, std::string("N\0u\x7fl\x1al", 7), "Null"},
      {MenuItem::Handle, "\r\n\r\n\r\nAbcdefgh", "Abcde"},        // the cut counts what is shown
      {MenuItem::Anonymous, "\x1b[5mAnon\x1b[0m", "[5mAnon[0m"},  // not cut, but cleaned too
  };
  for (const Case& c : cases) {
    SetUp();
    door.config.MaxNameLength = 5;
    SetRecString(ThisHost().exitInfo, kExitInfoSize, exitinfo::kHandle, 35, c.name);
    SetRecString(ThisHost().exitInfo, kExitInfoSize, exitinfo::kCallerName, 35, c.name);
    door.config.AnonymousString = c.name;
    const std::string author = c.item == MenuItem::Handle ? CallerHandle()
                               : c.item == MenuItem::Name ? CallerName()
                                                          : door.config.AnonymousString;
    Enter("hi\r", c.item, author);
    const std::string file = ReadFile(env.dir + "QUIPWALL.DAT");
    EXPECT_EQ(CountLines(file), 22) << c.author;
    EXPECT_EQ(file.find_first_of(std::string("\x1b\x07\x00\x7f", 4)), std::string::npos) << c.author;
    EXPECT_EQ(Newest().author, c.author + " \xE8 ");
    EXPECT_EQ(WallStore.entries[9].author, " ");
    // The screen shows the author as stored.
    EXPECT_EQ(ScreenRow(21).substr(6, c.author.size() + 3), c.author + " \xE8 ");
  }
}

// The log line says a line was written: it comes once the wall holds it.
// The caller is told, the log says why, and the door is to end as after a
// line, with the access-denied exit code.
TEST_F(LineEntry, ALineTheWallCannotTakeIsNotLoggedAsWritten) {
  // Something in the wall file's place that cannot be written.
  ASSERT_EQ(unlink((env.dir + "QUIPWALL.DAT").c_str()), 0);
  ASSERT_EQ(mkdir((env.dir + "QUIPWALL.DAT").c_str(), 0755), 0);
  Enter("hello\r");
  EXPECT_FALSE(door.LineWritten);
  EXPECT_TRUE(door.LineLost);
  EXPECT_EQ(door.ExitCode, 5);
  EXPECT_NE(ScreenRow(23).find("Your line was not stored: write error."), std::string::npos) << ScreenRow(23);
  EXPECT_EQ(Log().find("wrote: hello"), std::string::npos) << Log();
  EXPECT_NE(Log().find("QuipWall: Demo Caller's line was not stored, cannot write " + env.dir +
                       "QUIPWALL.DAT: Is a directory\r\n"),
            std::string::npos)
      << Log();
}

TEST_F(LineEntry, LastColumnIs74) {
  Enter(std::string(70, 'x') + "\r");  // "Bob" leaves columns 13-74: 62 characters
  EXPECT_EQ(door.entry.PlainText.size(), 62u);
  EXPECT_EQ(ScreenRow(21).substr(12, 62), std::string(62, 'x'));
  EXPECT_EQ(CellChar(75, 21), ' ');
  // Backspace makes room again.
  SetUp();
  Enter(std::string(62, 'x') + "\byz\r");
  EXPECT_EQ(door.entry.PlainText, std::string(61, 'x') + "y");
}

// DEL and the Delete key erase as Backspace does, from the sysop's keyboard
// and from the caller's terminal alike.
TEST_F(LineEntry, DelAndDeleteEraseLikeBackspace) {
  struct Case {
    const char* name;
    std::string keys;
    bool fromCaller;
  };
  const Case cases[] = {
      {"DEL on the keyboard", "hiyz\x7f\x7f!\r", false},
      {"Delete on the keyboard", "hiyz" + std::string("\0S\0S", 4) + "!\r", false},
      {"DEL from the caller", "hiyz\x7f\x7f!\r", true},
      {"Delete from the caller", "hiyz\x1b[3~\x1b[3~!\r", true},
  };
  Enter("hi!\r");
  const CodedLine typedStraight = Newest().line;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.fromCaller) {
      UseMemoryLink();
      MemoryLink.incoming = c.keys;
      Enter("");
    } else {
      Enter(c.keys);
    }
    EXPECT_EQ(door.entry.PlainText, "hi!");
    EXPECT_EQ(ScreenRow(21).substr(12, 5), "hi!  ");
    EXPECT_EQ(Newest().line, typedStraight);
  }
}

TEST_F(LineEntry, AuthorsAreCutExceptAnonymous) {
  const std::string longName(40, 'N');
  Enter("x\r", MenuItem::Handle, longName);
  EXPECT_EQ(Newest().author, std::string(35, 'N') + " \xE8 ");
  SetUp();
  Enter("x\r", MenuItem::Anonymous, longName);
  EXPECT_EQ(Newest().author, longName + " \xE8 ");
  SetUp();
  door.config.MaxNameLength = 0;
  Enter("x\r", MenuItem::Name, "Alice");
  EXPECT_EQ(Newest().author, " \xE8 ");
}

TEST_F(LineEntry, EachCharacterFlashesIntoItsColour) {
  UseMemoryLink();
  ThisHost().info.AnsiFlag = true;
  ScheduleKeys(200, "h");
  ScheduleKeys(500, "\r");
  Enter("");
  const std::string sent = TakeSent();
  // dark grey, light grey, white, then the typing colour, each over the same cell.
  EXPECT_NE(sent.find("\x1b[30mh\x1b[0m\x1b[1Dh\x1b[1m\x1b[1Dh\x1b[1Dh"), std::string::npos);
}

// A key that comes while a character flashes ends the flash at once: the
// character is drawn in its final colour, then the new key is handled. A key
// that waits already as a character is typed skips its flash.
TEST_F(LineEntry, AKeyThatComesEndsTheFlashAtOnce) {
  struct Case {
    unsigned long gapMs;  // from the first key to the second
    size_t drawings;      // of the first character: its flash steps and its final colour
  };
  const Case cases[] = {{0, 1}, {60, 2}, {120, 3}, {300, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gapMs);
    SetUp();
    UseMemoryLink();
    ThisHost().info.AnsiFlag = true;
    ScheduleKeys(100, kRight);  // the typing colour from 15 round to 1
    if (c.gapMs == 0) {
      ScheduleKeys(200, "qz");
    } else {
      ScheduleKeys(200, "q");
      ScheduleKeys(200 + c.gapMs, "z");
    }
    ScheduleKeys(1000, "\r");
    Enter("");
    const std::string sent = TakeSent();
    const size_t second = sent.find('z');
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(std::count(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(second), 'q'), c.drawings);
    EXPECT_EQ(door.entry.PlainText, "qz");
    EXPECT_EQ(Newest().line, Bytes({0x29, 'q', 0x29, 'z'}));
    EXPECT_EQ(CellChar(13, 21), 'q');
    EXPECT_EQ(CellAttr(13, 21), 1);
    ClearScheduledKeys();
  }
}

// A cursor position report that comes in the middle of a line (a terminal
// answering late, or by itself) leaves the line as it was typed.
TEST_F(LineEntry, ATerminalAnswerInTheMiddleOfALineLeavesItAsTyped) {
  UseMemoryLink();
  MemoryLink.incoming = "ab\x1b[12;40Rcd\x1b[?62;22c\r";
  Enter("");
  EXPECT_TRUE(door.LineWritten);
  EXPECT_EQ(door.entry.PlainText, "abcd");
  EXPECT_EQ(Newest().line.size(), 8u);
  EXPECT_NE(Log().find(" wrote: abcd\r\n"), std::string::npos);
}

// Each flash turns light grey and steps back over its character.
size_t Flashes(const std::string& sent) {
  const std::string step = "\x1b[0m\x1b[1D";
  size_t n = 0;
  for (size_t at = sent.find(step); at != std::string::npos; at = sent.find(step, at + 1)) ++n;
  return n;
}

// Keys that come far faster than the flash (a paste, a flood) are drawn at
// once in the typing colour, and none is lost while the line has room; keys
// typed one by one each flash.
TEST_F(LineEntry, KeysFarAheadOfTheFlashAreDrawnAtOnce) {
  UseMemoryLink();
  ThisHost().info.AnsiFlag = true;
  const std::string pasted = "the quick brown fox jumps over the lazy dog";
  MemoryLink.incoming = pasted + "\r";
  Enter("");
  EXPECT_EQ(door.entry.PlainText, pasted);
  const std::string sent = TakeSent();
  EXPECT_LT(Flashes(sent), 8u);
  // Drawn one after another in the typing colour, as they came.
  EXPECT_NE(sent.find(" jumps over the lazy dog"), std::string::npos);
}

TEST_F(LineEntry, KeysTypedOneByOneEachFlash) {
  UseMemoryLink();
  ThisHost().info.AnsiFlag = true;
  TakeSent();
  const std::string typed = "typed one by one";
  for (size_t i = 0; i < typed.size(); ++i) ScheduleKeys(200 * (i + 1), std::string(1, typed[i]));
  ScheduleKeys(200 * (typed.size() + 1), "\r");
  Enter("");
  EXPECT_EQ(door.entry.PlainText, typed);
  EXPECT_EQ(Flashes(TakeSent()), typed.size());
}

struct ColourCase {
  uint8_t (*rule)(uint8_t);
  uint8_t from, to;
};

TEST(ColourKeys, Rules) {
  const ColourCase cases[] = {
      {ColourRight, 15, 1},  {ColourRight, 1, 2},   {ColourLeft, 1, 15},   {ColourLeft, 15, 14},
      {ColourToggle, 4, 12}, {ColourToggle, 12, 4}, {ColourToggle, 7, 15}, {ColourToggle, 15, 8},
      {ColourToggle, 8, 7},  {ColourToggle, 0, 8},  {ColourToggle, 9, 1},  {ColourToggle, 14, 6},
  };
  for (const ColourCase& c : cases) EXPECT_EQ(c.rule(c.from), c.to) << int(c.from);
}

TEST_F(LineEntry, SwatchFollowsTheColourKeys) {
  Enter(kUp + kLeft + "a\r");  // 15 -> 8 -> 7
  EXPECT_EQ(CellChar(59, 23), 0xFE);
  EXPECT_EQ(CellAttr(59, 23), 7);
  EXPECT_EQ(Newest().line, Bytes({0x2F, 'a'}));
}

}  // namespace
