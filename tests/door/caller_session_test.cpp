// Whole door sessions in one process, on the memory link and the manual
// clock, so that what a caller receives is the same on every run: from the
// first clear over the wall screen, menu moves, a cancelled and a stored line,
// to the credit fade and the last clear.
//
// A plain caller's terminal is modelled below: it can only print at its
// cursor, go to the left edge (CR), down (LF, scrolling at the bottom) and
// left (BS), and clear itself on a form feed.
//
// An ANSI or AVATAR caller receives exactly the bytes recorded in
// tests/door/sessions/. After a deliberate change to what they get, set
// QUIP_SESSION_OUT to a directory and run the test: it writes what the callers
// now receive there, to look at and to copy over the recorded files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "door/door_config.h"
#include "door/main_flow.h"
#include "door/wall_store.h"
#include "kit/link/session_info.h"
#include "kit/output/output_channel.h"
#include "kit/output/screen_writer.h"
#include "platform/console.h"
#include "support/memory_link.h"
#include "support/test_env.h"

namespace {

const std::string kArtDir = std::string(QUIP_SOURCE_DIR) + "/door/art/";
const std::string kSessionDir = std::string(QUIP_SOURCE_DIR) + "/tests/door/sessions/";

const std::string kRight("\0M", 2);
const std::string kLeft("\0K", 2);
const std::string kUp("\0H", 2);

struct KeyAt {
  unsigned long ms;
  std::string keys;
};

struct LookAt {
  unsigned long ms;
  void (*look)();
};

struct Script {
  const char* name;
  std::vector<KeyAt> keys;
  std::vector<LookAt> looks = {};
};

// Keys typed one at a time from `ms` on, each after the flash of the one
// before it, as a caller types who watches the line.
std::vector<KeyAt> OneByOne(unsigned long ms, const std::string& text) {
  std::vector<KeyAt> keys;
  for (size_t i = 0; i < text.size(); ++i) keys.push_back({ms + 200 * i, text.substr(i, 1)});
  return keys;
}

std::vector<KeyAt> Joined(std::initializer_list<std::vector<KeyAt>> parts) {
  std::vector<KeyAt> all;
  for (const std::vector<KeyAt>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// HANDLE, a line begun in two colours and cancelled; then NAME and a line
// with a phone number in it, which the wall gets as the censor text.
const Script kCancelThenAdvert = {"cancel_advert", Joined({{{300, kRight},
                                                            {900, "\r"},
                                                            {1800, "a"},
                                                            {2000, "b"},
                                                            {2200, kUp},
                                                            {2400, "c"},
                                                            {2700, "\x08"},
                                                            {3000, "\x1b"},
                                                            {4000, kRight},
                                                            {4600, "\r"}},
                                                           OneByOne(5500, "call 555 1234 now"),
                                                           {{9100, "\r"}}})};
// Left round to ANONYMOUS, and a line coloured by class.
const Script kClassColouredLine = {
    "class_line", Joined({{{400, kLeft}, {1000, "\r"}}, OneByOne(2000, "Hello wall, 42 here"), {{6000, "\r"}}})};

// A wall of eleven entries in many colours; entry 6 holds a black (hidden)
// word, as a caller's colour keys can make.
std::string SampleWallFile() {
  const char* names[] = {"Zorro", "Night Owl", "Sysop", "Blue Moon", "The Kid", "Iceman",
                         "Vixen", "Mr. Modem", "Zap",   "Ghost",     "Dragon"};
  WallContents store;
  for (int i = 1; i <= kWallEntries; ++i) {
    const std::string text = "line " + std::to_string(i) + " from a caller, Some CAPS and 123";
    std::string line;
    for (size_t k = 0; k < text.size(); ++k) {
      const int colour = i == 6 && k < 4 ? 0 : 1 + (i + static_cast<int>(k)) % 15;
      line += static_cast<char>(40 + colour);
      line += text[k];
    }
    store.entries[i - 1] = WallEntry{std::string(names[i - 1]) + " \xE8 ", line};
  }
  return FormatWall(store);
}

struct SessionResult {
  std::string sent;         // what the caller received
  std::string log;          // the host's log
  WallEntry newest;         // the wall's newest entry afterwards
  unsigned long waits = 0;  // waits that moved the clock
};

// The door between DoorInit and its end, as its main flow runs it, for a
// remote caller of the given emulation; with `jump`, the ticks in which
// nothing can happen pass in one wait, as with a real clock.
SessionResult RunSession(EmulationKind emulation, const Script& script, bool jump = false) {
  const TestEnv env = StartTestSession();
  UseMemoryLink();
  LetWaitsJump(jump);
  ThisHost().info.AnsiFlag = emulation == EmulationKind::Ansi;
  ThisHost().info.AvatarFlag = emulation == EmulationKind::Avatar;
  // The exit record says so too: a program run from the door reads it back.
  ThisHost().exitInfo[exitinfo::kAttr] =
      static_cast<uint8_t>((ThisHost().exitInfo[exitinfo::kAttr] & ~0x08) | (ThisHost().info.AnsiFlag ? 0x08 : 0));
  ThisHost().exitInfo[exitinfo::kAttr2] =
      static_cast<uint8_t>((ThisHost().exitInfo[exitinfo::kAttr2] & ~0x02) | (ThisHost().info.AvatarFlag ? 0x02 : 0));
  for (const char* ext : {".ANS", ".AVT", ".ASC"})
    WriteFile(ThisHost().info.HomeDir + "quipwall" + ext, ReadFile(kArtDir + "quipwall" + ext));
  WriteFile(ThisHost().info.HomeDir + kWallFileName, SampleWallFile());
  DoorRun door;
  door.config = DefaultDoorConfig();
  TakeSent();

  TakeOverTheScreen(door);
  ReadTheWall(door);
  for (const KeyAt& k : script.keys) ScheduleKeys(k.ms, k.keys);
  for (const LookAt& l : script.looks) ScheduleCheck(l.ms, l.look);
  WallScreen(door);
  DoorClrScr();
  ClearScheduledKeys();
  SessionResult result{TakeSent(), ReadFile(env.dir + "VESK.LOG"), {}, ClockMovingWaits()};
  LoadWall();
  result.newest = WallStore.Newest();
  return result;
}

// Where two byte strings part, with a little of each from there.
std::string FirstDifference(const std::string& want, const std::string& got) {
  size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  auto show = [at](const std::string& s) {
    std::string out;
    for (size_t i = at; i < s.size() && i < at + 24; ++i) {
      const auto b = static_cast<unsigned char>(s[i]);
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X ", b);
      out += hex;
    }
    return out;
  };
  return "sizes " + std::to_string(want.size()) + " and " + std::to_string(got.size()) + ", first difference at " +
         std::to_string(at) + ": recorded " + show(want) + "| now " + show(got);
}

TEST(CallerSession, AnsiAndAvatarCallersReceiveTheRecordedBytes) {
  const char* out = std::getenv("QUIP_SESSION_OUT");
  struct Case {
    EmulationKind emulation;
    const char* prefix;
  };
  for (const Case& c : {Case{EmulationKind::Ansi, "ansi_"}, Case{EmulationKind::Avatar, "avatar_"}}) {
    for (const Script* script : {&kCancelThenAdvert, &kClassColouredLine}) {
      const std::string file = std::string(c.prefix) + script->name + ".bin";
      SCOPED_TRACE(file);
      const SessionResult run = RunSession(c.emulation, *script);
      if (out) WriteFile(std::string(out) + "/" + file, run.sent);
      // The session did what it says.
      const bool advert = script == &kCancelThenAdvert;
      EXPECT_EQ(run.newest.author, advert ? "Demo Caller \xE8 " : DefaultDoorConfig().AnonymousString + " \xE8 ");
      EXPECT_NE(run.log.find(advert ? "wrote: call 555 1234 now" : "wrote: Hello wall, 42 here"), std::string::npos)
          << run.log;
      const std::string want = ReadFile(kSessionDir + file);
      if (want.empty()) {
        ADD_FAILURE() << "no recording " << kSessionDir + file;
        continue;
      }
      EXPECT_TRUE(run.sent == want) << FirstDifference(want, run.sent);
    }
  }
}

// Sleeping through the ticks in which nothing can happen changes nothing the
// caller gets: not a byte, not a spinner frame more or less between keys.
TEST(CallerSession, WaitsThatSleepThroughQuietTicksSendTheSameBytes) {
  for (const char* prefix : {"ansi_", "avatar_"}) {
    const EmulationKind emulation = prefix[1] == 'n' ? EmulationKind::Ansi : EmulationKind::Avatar;
    for (const Script* script : {&kCancelThenAdvert, &kClassColouredLine}) {
      const std::string file = std::string(prefix) + script->name + ".bin";
      SCOPED_TRACE(file);
      const SessionResult tickByTick = RunSession(emulation, *script);
      const SessionResult jumping = RunSession(emulation, *script, true);
      const std::string want = ReadFile(kSessionDir + file);
      EXPECT_TRUE(jumping.sent == want) << FirstDifference(want, jumping.sent);
      EXPECT_EQ(jumping.log, tickByTick.log);
      // Fewer waits, or no quiet tick was slept through at all.
      EXPECT_LT(jumping.waits, tickByTick.waits);
    }
  }
}

// A plain terminal of 80 columns and 24 rows. It notes every character
// printed over a different one (a blank printed over text erases it, which
// is no fault), every write to column 80 (where terminals part) and every
// scroll.
struct PlainTerminal {
  static constexpr int kRows = 24;
  std::string rows[kRows];
  int x = 0, y = 0;  // 0-based
  std::vector<std::string> overwrites;
  int column80 = 0;
  int scrolls = 0;

  PlainTerminal() { Clear(); }
  void Clear() {
    for (std::string& r : rows) r.assign(80, ' ');
    x = y = 0;
  }
  void LineFeed() {
    if (y < kRows - 1) {
      ++y;
      return;
    }
    ++scrolls;
    for (int r = 0; r < kRows - 1; ++r) rows[r] = rows[r + 1];
    rows[kRows - 1].assign(80, ' ');
  }
  void Receive(const std::string& bytes) {
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (b == 0x0C) {
        Clear();
      } else if (b == '\r') {
        x = 0;
      } else if (b == '\n') {
        LineFeed();
      } else if (b == '\b') {
        if (x > 0) --x;
      } else if (b >= 0x20) {
        if (x == 80) {  // the wrap a character after column 80 makes
          x = 0;
          LineFeed();
        }
        if (x == 79) ++column80;
        const char old = rows[y][static_cast<size_t>(x)];
        if (old != ' ' && c != ' ' && old != c)
          overwrites.push_back("row " + std::to_string(y + 1) + " col " + std::to_string(x + 1) + ": '" + c +
                               "' over '" + old + "'");
        rows[y][static_cast<size_t>(x++)] = c;
      }
    }
  }
  std::string Row(int row) const { return rows[row - 1]; }
};

// A row of the sysop's screen as a plain terminal can show it: hidden cells
// (black on black) blank, control glyphs blank, column 80 left out.
std::string SysopRowUncoloured(int row) {
  std::string text;
  for (int col = 1; col <= 79; ++col) {
    const Cell cell = ConsoleGetCell(col, row);
    const bool hidden = (cell.attr & 0x0F) == ((cell.attr >> 4) & 0x07);
    text += hidden || cell.ch < 0x20 || cell.ch == 0xFF ? ' ' : static_cast<char>(cell.ch);
  }
  return text + " ";
}

PlainTerminal* plainCaller = nullptr;
struct PlainLook {
  std::string caller[25], sysop[25];
  size_t bytes = 0;       // received since the last look
  size_t overwrites = 0;  // characters printed over other text so far
};
std::vector<PlainLook> plainLooks;

void LookAtThePlainCaller() {
  PlainLook look;
  const std::string sent = TakeSent();
  look.bytes = sent.size();
  plainCaller->Receive(sent);
  look.overwrites = plainCaller->overwrites.size();
  for (int row = 1; row <= 24; ++row) {
    look.caller[row] = plainCaller->Row(row);
    look.sysop[row] = SysopRowUncoloured(row);
  }
  plainLooks.push_back(look);
}

// A plain caller: the wall comes up and is left alone for ten seconds; Right
// picks HANDLE; a line is typed, a typo rubbed out, and stored.
TEST(PlainCaller, SeesTheWallPicksAndTypesALine) {
  PlainTerminal terminal;
  plainCaller = &terminal;
  plainLooks.clear();
  const Script script = {"plain",
                         {{10500, kRight}, {11500, "\r"}, {12500, "Hi all, 4 u"}, {14000, "\x08"}, {14500, "!\r"}},
                         {{400, LookAtThePlainCaller},      // 0: the wall screen is up
                          {10400, LookAtThePlainCaller},    // 1: ten idle seconds later
                          {11200, LookAtThePlainCaller},    // 2: HANDLE selected
                          {12400, LookAtThePlainCaller},    // 3: the line entry begins
                          {14400, LookAtThePlainCaller}}};  // 4: typed, one character rubbed out
  const SessionResult run = RunSession(EmulationKind::Plain, script);
  terminal.Receive(run.sent);
  ASSERT_EQ(plainLooks.size(), 5u);

  // The wall screen: the caller sees what the sysop sees, colours aside,
  // each entry on its own row, QUIT marked.
  const PlainLook& wall = plainLooks[0];
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(wall.caller[row], wall.sysop[row]) << "row " << row;
  EXPECT_EQ(wall.caller[11].substr(6, 8), "Zorro \xE8 ");
  EXPECT_EQ(wall.caller[21].substr(6, 9), "Dragon \xE8 ");
  EXPECT_EQ(wall.caller[16].substr(6, 15), "Iceman \xE8      6");  // the hidden word is blank
  EXPECT_EQ(wall.caller[23].substr(16, 47), "   HANDLE       NAME     ANONYMOUS    [QUiT]   ");
  // Idle: nothing moves for a plain caller.
  EXPECT_LT(plainLooks[1].bytes, 240u);
  // A move of the selection rewrites the menu row only.
  const PlainLook& menu = plainLooks[2];
  EXPECT_EQ(menu.caller[23].substr(16, 47), "  [HANDLE]      NAME     ANONYMOUS     QUiT    ");
  for (int row = 1; row <= 22; ++row) EXPECT_EQ(menu.caller[row], wall.caller[row]) << "row " << row;
  EXPECT_LT(menu.bytes, 200u);
  // The entry: the wall one row up, the caller's handle on row 21.
  const PlainLook& entry = plainLooks[3];
  for (int row = 1; row <= 21; ++row) EXPECT_EQ(entry.caller[row], entry.sysop[row]) << "row " << row;
  EXPECT_EQ(entry.caller[11].substr(6, 12), "Night Owl \xE8 ");
  EXPECT_EQ(entry.caller[21].substr(6, 8), "Demo \xE8  ");
  const PlainLook& typed = plainLooks[4];
  EXPECT_EQ(typed.caller[21].substr(6, 19), "Demo \xE8 Hi all, 4   ");
  EXPECT_LT(typed.bytes, 40u);  // each character once, the rub-out as BS blank BS

  // Stored, and logged as typed.
  EXPECT_NE(run.log.find("wrote: Hi all, 4 !"), std::string::npos) << run.log;
  EXPECT_EQ(run.newest.author, "Demo \xE8 ");
  // Nothing was ever printed over other text, at column 80, or scrolled.
  std::string all;
  for (const std::string& o : terminal.overwrites) all += o + "\n";
  EXPECT_TRUE(terminal.overwrites.empty()) << all;
  EXPECT_EQ(terminal.column80, 0);
  EXPECT_EQ(terminal.scrolls, 0);
  plainCaller = nullptr;
  std::printf("plain caller: wall %zu bytes, 10 s idle %zu, menu move %zu, entry %zu, typing %zu, whole session %zu\n",
              plainLooks[0].bytes, plainLooks[1].bytes, plainLooks[2].bytes, plainLooks[3].bytes, plainLooks[4].bytes,
              run.sent.size() + plainLooks[0].bytes + plainLooks[1].bytes + plainLooks[2].bytes + plainLooks[3].bytes +
                  plainLooks[4].bytes);
}

// A shell from the wall screen: a plain caller gets the texts around it as
// they are written, and then the wall screen again, as it was.
TEST(PlainCaller, GetsTheWallScreenBackAfterAShell) {
  const std::string shell = MakeScratchDir() + "shell.sh";
  WriteFile(shell, "#!/bin/sh\nexit 0\n");
  chmod(shell.c_str(), 0755);
  setenv("COMSPEC", shell.c_str(), 1);
  PlainTerminal terminal;
  plainCaller = &terminal;
  plainLooks.clear();
  const Script script = {"plain shell",
                         {{1000, std::string("\0\x24", 2)}, {3000, "\r"}},
                         {{800, LookAtThePlainCaller}, {2000, LookAtThePlainCaller}}};
  const SessionResult run = RunSession(EmulationKind::Plain, script);
  unsetenv("COMSPEC");
  terminal.Receive(run.sent);
  ASSERT_EQ(plainLooks.size(), 2u);
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(plainLooks[1].caller[row], plainLooks[0].caller[row]) << "row " << row;
    EXPECT_EQ(plainLooks[1].sysop[row], plainLooks[0].sysop[row]) << "row " << row;
  }
  EXPECT_EQ(plainLooks[1].caller[23].substr(16, 47), "   HANDLE       NAME     ANONYMOUS    [QUiT]   ");
  // Up to the end of the shell nothing was printed over other text. (Then
  // QUIT puts the credit line in the menu bar's place, as the screen itself
  // changes there.)
  std::string all;
  for (const std::string& o : terminal.overwrites) all += o + "\n";
  EXPECT_EQ(plainLooks[1].overwrites, 0u) << all;
  EXPECT_NE(run.sent.find("QuipWall 1.5"), std::string::npos);
  plainCaller = nullptr;
}

}  // namespace
