#include "kit/session/hotkeys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/prompt_texts.h"
#include "kit/output/screen_writer.h"
#include "kit/session/key_input.h"
#include "kit/session/security_limits.h"
#include "kit/session/session_end.h"
#include "kit/session/status_line.h"
#include "platform/console.h"
#include "platform/halt.h"
#include "platform/hostfs.h"
#include "platform/keyboard.h"
#include "support/memory_link.h"
#include "support/test_env.h"

namespace {

// These are the second bytes of two-byte keys whose first byte is zero. The Alt function keys
// follow one another from kAltF1, so number n is kAltF1 + n - 1 and Alt-F10 is 113.
constexpr uint8_t kAltQ = 16, kAltO = 24, kAltS = 31, kAltG = 34, kAltH = 35, kAltJ = 36, kAltL = 38, kAltN = 49;
constexpr uint8_t kUp = 72, kDown = 80, kAltF1 = 104;

// The braces build the string from two separate characters, which keeps the leading zero byte; a
// plain C string would end at it.
std::string Key(uint8_t code) { return std::string{'\0', static_cast<char>(code)}; }

uint16_t Word(size_t offset) { return RecWord(ThisHost().exitInfo, offset); }
uint16_t FileWord(const std::string& rec, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(rec[offset]) | static_cast<uint8_t>(rec[offset + 1]) << 8);
}

// Fills a whole row with a pattern that no status page shows, so a later look at the row tells
// whether anything was drawn over it.
void Scribble(int row) {
  for (int c = 1; c <= 80; ++c) ConsolePutCell(c, row, Cell{'#', 0x1F});
}

// One LIMITS.RA record: level, minutes a day, and the twelve download limits.
std::string LimitsRec(uint16_t level, uint16_t minutes, const std::array<uint16_t, 12>& limits) {
  std::string rec(kLimitsRecordSize, '\x55');  // the unused tail is not zero
  // Stores a word low byte first, so 300 becomes 2C 01.
  auto put = [&rec](size_t at, uint16_t v) {
    rec[at] = static_cast<char>(v & 0xFF);
    rec[at + 1] = static_cast<char>(v >> 8);
  };
  put(0, level);
  put(2, minutes);
  // The limits start after the two leading words, at offset 4, and the twelfth ends at offset 27.
  for (size_t i = 0; i < 12; ++i) put(4 + 2 * i, limits[i]);
  return rec;
}

// Gives each slot its own value, so one number in a result names both the record and the slot: 511
// can come only from base 500, slot 11.
std::array<uint16_t, 12> Limits(uint16_t base) {
  std::array<uint16_t, 12> a{};
  for (size_t i = 0; i < 12; ++i) a[i] = static_cast<uint16_t>(base + i);
  return a;
}

// What the sysop saw on the status rows while a hotkey waited for a key.
std::string seenTop, seenBottom, seenTopLater;
// Runs as a scheduled check while Press is still inside the hotkey. It has no arguments or result,
// so what it sees goes into the globals above.
void SeeRows() {
  seenTop = ScreenRow(24);
  seenBottom = ScreenRow(25);
}
void SeeTopLater() { seenTopLater = ScreenRow(24); }

// For an end inside a death test: what the caller received and whether DTR
// was still up, written where the parent can read it.
std::string atExitPath;
void RecordCallerThenEnd() {
  // The file is written before DoorExitHandler is called, so it holds the DTR state the hotkey
  // left rather than one from the handler's own work.
  WriteFile(atExitPath, MemoryLink.sent + (MemoryLink.dtr ? "|DTR up" : "|DTR down"));
  DoorExitHandler();
}

class Hotkeys : public ::testing::Test {
 protected:
  TestEnv env;
  void SetUp() override {
    env = StartTestSession();
    UseMemoryLink();
    StatusPage() = 10;
    ThisSession().statusLine.StatusLocked = false;
    seenTop.clear();
    seenBottom.clear();
    seenTopLater.clear();
    TakeSent();
  }
  void TearDown() override {
    ThisSession().statusLine.StatusLocked = false;
    DoorStatusLine(10);
  }
  void Press(uint8_t code, const std::string& then = {}) {
    KeyboardPush(Key(code) + then);
    DoorKeyPressed();
  }
  std::string Log() { return ReadFile(env.dir + "VESK.LOG"); }
  std::string HostDir() { return ThisHost().info.SystemDir; }
  void SetFunctionKey(int n, const std::string& text) {
    SetRecString(ThisHost().hostConfig, kHostConfigSize, hostconfig::kFunctionKeys + 61 * static_cast<size_t>(n - 1),
                 60, text);
  }
};

TEST_F(Hotkeys, AltQEndsTheSession) { EXPECT_EXIT(Press(kAltQ), ::testing::ExitedWithCode(0), ""); }

TEST_F(Hotkeys, AltHOnALocalSessionEndsAtOnce) {
  ThisHost().info.LocalMode = true;
  EXPECT_EXIT(Press(kAltH), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Log().find("Carrier lost."), std::string::npos);
}

TEST_F(Hotkeys, AltHOnARemoteSessionDropsTheLineAndTheNextPollEnds) {
  Press(kAltH);
  EXPECT_FALSE(MemoryLink.dtr);  // the key itself only hangs up
  // The child starts with the line already dropped by the first poll, so its own first poll finds
  // the carrier gone and writes the log line checked next.
  EXPECT_EXIT(DoorKeyPressed(), ::testing::ExitedWithCode(0), "");
  EXPECT_NE(Log().find("Carrier lost.\r\n"), std::string::npos);
}

TEST_F(Hotkeys, AltLLocksTheCallerOut) {
  struct Case {
    const char* what;
    bool lockOutFile;
    const char* shown;
    const char* notShown;
  };
  const Case cases[] = {
      {"no LockOut file: prompt 37", false, "Sorry, but your access to this system has been suspended by the sysop.",
       "Go away"},
      {"the LockOut display file", true, "Go away, and stay away.", "suspended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env = StartTestSession();
    UseMemoryLink();
    if (c.lockOutFile) WriteFile(env.dir + "LOCKOUT.ASC", "Go away, and stay away.\r\n");
    SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesUsed, 15);
    atExitPath = env.dir + "caller.txt";
    EXPECT_EXIT(
        {
          AtProgramExit(RecordCallerThenEnd);
          Press(kAltL);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string caller = ReadFile(atExitPath);
    EXPECT_NE(caller.find(c.shown), std::string::npos) << caller;
    EXPECT_EQ(caller.find(c.notShown), std::string::npos);
    EXPECT_EQ(caller.substr(caller.size() - 9), "|DTR down");
    EXPECT_NE(Log().find("User disconnected after lockout message.\r\n"), std::string::npos);
    // The record the host gets back: security 0, no time left, the time used.
    const std::string rec = ReadFile(HostNativePath(ThisHost().info.ExitInfoPath));
    ASSERT_EQ(rec.size(), kExitInfoSize);
    EXPECT_EQ(FileWord(rec, exitinfo::kSecurity), 0);
    EXPECT_EQ(FileWord(rec, exitinfo::kMinutesLeft), 0);
    EXPECT_EQ(FileWord(rec, exitinfo::kMinutesUsed), 75);
  }
}

// One Alt-S dialogue: the keys typed after the hotkey, the minutes used and line speed set
// beforehand, and the three words expected afterwards. The field used is signed because a session
// can have negative use.
struct SecurityCase {
  const char* what;
  std::string keys;
  int16_t used;
  uint16_t speed;
  uint16_t security, minutes, limit;
};

TEST_F(Hotkeys, AltSTakesTheLimitsOfTheBestLevel) {
  // Out of order, and with a level-0 record that must never be chosen.
  WriteFile(env.dir + "LIMITS.RA", LimitsRec(100, 90, Limits(1000)) + LimitsRec(0, 999, Limits(900)) +
                                       LimitsRec(50, 60, Limits(500)) + LimitsRec(10, 30, Limits(10)) +
                                       std::string(40, '\x01'));  // a partial record is no record
  const SecurityCase cases[] = {
      {"a level of its own", "50\r", 0, 0, 50, 60, 511},
      {"between levels: the one below", "75\r", 0, 0, 75, 60, 511},
      {"below every level but 0", "5\r", 0, 0, 5, 1, 0},
      {"all the day's minutes used", "100\r", 100, 0, 100, 1, 1011},
      {"some used", "100\r", 30, 0, 100, 60, 1011},
      {"negative use gives more", "100\r", -10, 0, 100, 100, 1011},
      {"300 bps", "50\r", 0, 300, 50, 60, 500},
      {"2400 bps", "50\r", 0, 2400, 50, 60, 502},
      {"19200 bps", "50\r", 0, 19200, 50, 60, 509},
      {"any other speed", "50\r", 0, 38400, 50, 60, 510},
      {"Esc changes nothing", "\x1b", 0, 0, 100, 45, 7},
      {"typed, then Esc", "7\x1b", 0, 0, 100, 45, 7},
      {"Backspace after typing", "12\b\r", 0, 0, 1, 1, 0},
      {"Backspace first works on the level shown", "\b\r", 0, 0, 10, 30, 21},
      {"Enter alone keeps the level and applies it", "\r", 0, 0, 100, 90, 1011},
      {"a fifth nine would pass 65535", "99999\r", 0, 0, 9999, 90, 1011},
      {"other keys are ignored", std::string("x5\0H-\r", 6), 0, 0, 5, 1, 0},
  };
  for (const SecurityCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetRecWord(ThisHost().exitInfo, exitinfo::kSecurity, 100);
    SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 45);
    SetRecWord(ThisHost().exitInfo, exitinfo::kDownloadLimit, 7);
    SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesUsed, static_cast<uint16_t>(c.used));
    SetRecWord(ThisHost().exitInfo, exitinfo::kSpeed, c.speed);
    Press(kAltS, c.keys);
    EXPECT_FALSE(KeyboardKeyWaiting());  // every key was the sysop's answer
    EXPECT_EQ(Word(exitinfo::kSecurity), c.security);
    EXPECT_EQ(Word(exitinfo::kMinutesLeft), c.minutes);
    EXPECT_EQ(Word(exitinfo::kDownloadLimit), c.limit);
  }
  EXPECT_EQ(TakeSent(), "");
}

TEST_F(Hotkeys, AltSReadsLimitsFromTheStartDirectoryFirst) {
  struct Case {
    const char* what;
    bool inStart, inSystem;
    uint16_t minutes, limit;
  };
  const Case cases[] = {
      {"nowhere: only the level changes", false, false, 45, 7},
      {"in the system directory", false, true, 20, 211},
      {"in both: the start directory's", true, true, 40, 411},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostDelete(env.dir + "LIMITS.RA");
    HostDelete(HostDir() + "LIMITS.RA");
    if (c.inStart) WriteFile(env.dir + "LIMITS.RA", LimitsRec(40, 40, Limits(400)));
    if (c.inSystem) WriteFile(HostDir() + "LIMITS.RA", LimitsRec(40, 20, Limits(200)));
    SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 45);
    SetRecWord(ThisHost().exitInfo, exitinfo::kDownloadLimit, 7);
    Press(kAltS, "42\r");
    EXPECT_EQ(Word(exitinfo::kSecurity), 42);
    EXPECT_EQ(Word(exitinfo::kMinutesLeft), c.minutes);
    EXPECT_EQ(Word(exitinfo::kDownloadLimit), c.limit);
  }
}

TEST_F(Hotkeys, AltSAsksOnTheStatusRowsAndRedrawsThePage) {
  DoorStatusLine(1);
  KitOutput.screen.CurrentAttr = 0x1E;
  ScheduleCheck(1000, SeeRows);
  ScheduleKeys(2000, "4");
  ScheduleCheck(3000, SeeTopLater);
  ScheduleKeys(4000, "\r");
  Press(kAltS);
  EXPECT_EQ(seenTop, PadRightSpaces("Enter new security: 100_", 80));
  EXPECT_EQ(seenBottom, std::string(80, ' '));
  EXPECT_EQ(seenTopLater, PadRightSpaces("Enter new security: 4_", 80));
  EXPECT_EQ(ScreenRow(25).substr(0, 15), "Security: 4    ");
  EXPECT_EQ(CellAttr(1, 24), StatusLineColor(ThisHost()));
  EXPECT_EQ(KitOutput.screen.CurrentAttr, 0x1E);
  EXPECT_EQ(TakeSent(), "");
}

TEST_F(Hotkeys, AltOSetsThePagingStatus) {
  struct Case {
    std::string keys;
    const char* file;  // PAGESTAT.RA afterwards; nullptr: none
  };
  const Case cases[] = {{"h", "1\r\n"}, {"xO", "2\r\n"}, {"n", "3\r\n"}, {"\x1b", nullptr}, {"q\x1b", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    HostDelete(HostDir() + "PageStat.RA");
    DoorStatusLine(3);
    Press(kAltO, c.keys);
    EXPECT_FALSE(KeyboardKeyWaiting());
    const bool exists = HostExists(HostDir() + "PageStat.RA");
    EXPECT_EQ(exists, c.file != nullptr);
    if (c.file && exists) { EXPECT_EQ(ReadFile(HostNativePath(HostDir() + "PageStat.RA")), c.file); }
    EXPECT_EQ(ScreenRow(24).substr(0, 8), "UpLoads:");  // the page is back
  }
  EXPECT_EQ(TakeSent(), "");
}

TEST_F(Hotkeys, AltOAsksOnTheStatusRows) {
  DoorStatusLine(2);
  ScheduleCheck(1000, SeeRows);
  ScheduleKeys(2000, "\x1b");
  // No answer is queued with the key, since a waiting Esc would close the prompt before the check
  // at 1000 could look at it.
  Press(kAltO);
  EXPECT_EQ(seenTop, PadRightSpaces("Paging options: Paging Hours/Off/oN. (H/O/N)", 80));
  EXPECT_EQ(seenBottom, std::string(80, ' '));
  EXPECT_EQ(ScreenRow(24).substr(0, 7), "Voice#:");
}

TEST_F(Hotkeys, LockedStatusLineTurnsOffAltOAndAltS) {
  DoorStatusLine(3);
  ThisSession().statusLine.StatusLocked = true;
  const uint8_t keys[] = {kAltO, kAltS};
  for (uint8_t k : keys) {
    SCOPED_TRACE(int(k));
    Scribble(24);
    Press(k, "5");
    EXPECT_EQ(ScreenRow(24), std::string(80, '#'));
    EXPECT_EQ(Word(exitinfo::kSecurity), 100);
    // The key after it was not taken as an answer: it reaches the door.
    EXPECT_EQ(DoorReadKey(), '5');
  }
  EXPECT_FALSE(HostExists(HostDir() + "PageStat.RA"));
}

TEST_F(Hotkeys, UpAndDownChangeTheTimeAndShowPageOne) {
  struct Case {
    uint8_t key;
    bool locked;
    uint8_t from;
    int left, used;  // changes
    uint8_t page;
  };
  const Case cases[] = {
      {kUp, false, 10, +1, -1, 1},
      {kDown, false, 3, -1, +1, 1},
      {kUp, true, 10, +1, -1, 10},
      {kDown, true, 2, -1, +1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.key));
    DoorStatusLine(static_cast<uint8_t>(c.from + 10));
    ThisSession().statusLine.StatusLocked = c.locked;
    const int left = Word(exitinfo::kMinutesLeft);
    const int used = static_cast<int16_t>(Word(exitinfo::kMinutesUsed));
    Press(c.key);
    ThisSession().statusLine.StatusLocked = false;
    EXPECT_EQ(Word(exitinfo::kMinutesLeft), left + c.left);
    EXPECT_EQ(static_cast<int16_t>(Word(exitinfo::kMinutesUsed)), used + c.used);
    EXPECT_EQ(StatusPage(), c.page);
    if (c.page == 1) {
      const std::string shown = "Time: " + std::to_string(left + c.left) + " mins";
      EXPECT_EQ(ScreenRow(25).substr(16, shown.size()), shown);
    }
    EXPECT_FALSE(DoorKeyPressed());  // the arrows are the sysop's, not the door's
  }
}

TEST_F(Hotkeys, DownOnTheLastMinuteEndsTheSession) {
  SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 1);
  EXPECT_EXIT(Press(kDown), ::testing::ExitedWithCode(0), "");
}

TEST_F(Hotkeys, AltNTogglesSysopNext) {
  DoorStatusLine(1);
  Press(kAltN);
  EXPECT_EQ(ThisHost().exitInfo[exitinfo::kSysopNext], 1);
  EXPECT_EQ(ScreenRow(25).substr(38, 4), "[SN]");
  Press(kAltN);
  EXPECT_EQ(ThisHost().exitInfo[exitinfo::kSysopNext], 0);
  EXPECT_EQ(ScreenRow(25).substr(38, 4), "    ");
  ThisHost().exitInfo[exitinfo::kSysopNext] = 7;  // any set value counts as set
  ThisSession().statusLine.StatusLocked = true;
  Scribble(25);
  Press(kAltN);
  EXPECT_EQ(ThisHost().exitInfo[exitinfo::kSysopNext], 0);
  EXPECT_EQ(ScreenRow(25), std::string(80, '#'));
}

TEST_F(Hotkeys, LineNoiseNeverHoldsBytesTheOutputActsOn) {
  const std::string excluded("\x01\x06\x0B\x0C\x11\x13\x16\x17\x19\x1A`", 11);
  size_t low = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string noise = LineNoise(ThisSession().hotkeys);
    ASSERT_EQ(noise.size(), 51u);
    ASSERT_EQ(noise.find_first_of(excluded), std::string::npos);
    for (char ch : noise) {
      ASSERT_NE(static_cast<uint8_t>(ch), 255);
      if (static_cast<uint8_t>(ch) <= 32) ++low;
    }
  }
  // Up to three draws make control characters about a third of the noise
  // (a single draw would give about a tenth).
  EXPECT_GT(low, 400u * 51 / 5);
  Press(kAltG);
  EXPECT_FALSE(TakeSent().empty());
}

TEST_F(Hotkeys, FunctionKeysRunTheHostsMacros) {
  WriteFile(env.dir + "NEWS.ASC", "Today's news: nothing happened.\r\n");
  struct Case {
    int n;
    std::string text;
    const char* sent;    // found in what the caller received; nullptr: nothing sent
    const char* marker;  // a file the command leaves
  };
  const Case cases[] = {
      {1, "", nullptr, nullptr},
      {3, "?DOS", nullptr, nullptr},
      {2, "#NEWS", "Today's news: nothing happened.", nullptr},
      {10, "   #NEWS   ", "Today's news: nothing happened.", nullptr},
      {4, "touch FKEY4.RAN", "\x1b[2J", "FKEY4.RAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetFunctionKey(c.n, c.text);
    ConsolePutCell(1, 1, Cell{'@', 7});
    Press(static_cast<uint8_t>(kAltF1 + c.n - 1));
    const std::string sent = TakeSent();
    if (c.sent) {
      EXPECT_NE(sent.find(c.sent), std::string::npos) << sent;
    } else {
      EXPECT_EQ(sent, "");
      EXPECT_EQ(CellChar(1, 1), '@');
    }
    if (c.marker) { EXPECT_TRUE(HostExists(env.dir + c.marker)); }
    EXPECT_FALSE(DoorKeyPressed());
  }
}

TEST_F(Hotkeys, AFunctionKeyDisplayStopsAtSOrCapitalS) {
  WriteFile(env.dir + "NEWS.ASC", "Today's news: nothing happened.\r\n");
  SetFunctionKey(6, "#NEWS");
  const std::pair<const char*, bool> cases[] = {{"s", false}, {"S", false}, {"x", true}};
  for (const auto& [typed, shown] : cases) {
    SCOPED_TRACE(typed);
    MemoryLink.incoming = typed;  // waiting before the display starts
    Press(static_cast<uint8_t>(kAltF1 + 5));
    EXPECT_EQ(TakeSent().find("nothing happened") != std::string::npos, shown);
    ThisSession().keys.RemoteKeyQueue.clear();
    MemoryLink.incoming.clear();
  }
}

TEST_F(Hotkeys, AltJRunsTheShellAndGivesTheScreenBack) {
  const std::string shell = env.dir + "shell.sh";
  WriteFile(shell, "#!/bin/sh\necho \"ran $#\" >> SHELL.RAN\n");
  chmod(shell.c_str(), 0755);
  setenv("COMSPEC", shell.c_str(), 1);
  for (uint8_t swap : std::initializer_list<uint8_t>{0, 1}) {
    SCOPED_TRACE(int(swap));
    ThisHost().hostConfig[hostconfig::kShellSwap] = swap;
    DoorStatusLine(3);
    for (int row = 1; row <= 23; ++row) ConsolePutCell(5, row, Cell{static_cast<uint8_t>('a' + row), 0x1E});
    const std::string row5 = ScreenRow(5), status = ScreenRow(24);
    Press(kAltJ);
    // The texts around the run, then the screen drawn again for the caller,
    // where it was and in its colours.
    const std::string sent = TakeSent();
    const std::string texts = ThisHost().info.ShellStartText + ThisHost().info.ShellEndText;
    EXPECT_EQ(sent.substr(0, texts.size()), texts);
    EXPECT_NE(sent.find("\x1b[2J", texts.size()), std::string::npos);
    EXPECT_NE(sent.find("\x1b[1;33;44mb\x1b[2;5Hc", texts.size()), std::string::npos) << sent;
    EXPECT_NE(sent.find("\x1b[23;5Hx"), std::string::npos) << sent;
    EXPECT_EQ(ScreenRow(5), row5);
    // An AVATAR caller gets it in AVATAR codes.
    ThisHost().exitInfo[exitinfo::kAttr2] |= 0x02;
    ThisHost().info.AvatarFlag = true;
    Press(kAltJ);
    const std::string avatar = TakeSent();
    ThisHost().exitInfo[exitinfo::kAttr2] &= static_cast<uint8_t>(~0x02);
    ThisHost().info.AvatarFlag = false;
    EXPECT_NE(avatar.find("\x16\x01\x03\x0c", texts.size()), std::string::npos);
    EXPECT_NE(avatar.find("\x16\x08\x01\x05\x16\x01\x1e"
                          "b\x16\x08\x02\x05"
                          "c",
                          texts.size()),
              std::string::npos);
    EXPECT_EQ(avatar.find('\x1b'), std::string::npos);
    EXPECT_EQ(ScreenRow(5), row5);
    EXPECT_EQ(CellAttr(5, 5), 0x1E);
    EXPECT_EQ(ScreenRow(24), status);
    EXPECT_EQ(StatusPage(), 3);
  }
  unsetenv("COMSPEC");
  // The shell ran each time, with no parameters ("*M" adds nothing).
  EXPECT_EQ(ReadFile(env.dir + "SHELL.RAN"), "ran 0\nran 0\nran 0\nran 0\n");
}

TEST_F(Hotkeys, KeysWithoutAnEntryReachTheDoor) {
  for (uint8_t code : {uint8_t{46}, uint8_t{18}, uint8_t{150}, uint8_t{151}, uint8_t{200}}) {
    KeyboardPush(Key(code));
    EXPECT_EQ(DoorReadKey(), 0);
    EXPECT_EQ(DoorReadKey(), code);
  }
  // An entry the door emptied is an ordinary key again.
  ThisSession().hotkeys.HotkeyTable[kUp] = nullptr;
  const uint16_t left = Word(exitinfo::kMinutesLeft);
  KeyboardPush(Key(kUp));
  EXPECT_EQ(DoorReadKey(), 0);
  EXPECT_EQ(DoorReadKey(), kUp);
  EXPECT_EQ(Word(exitinfo::kMinutesLeft), left);
}

}  // namespace
