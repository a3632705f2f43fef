// Whole door sessions in one process, on the memory link and the manual
// clock, so that what a caller receives is the same on every run: from the
// first clear over the wall screen, menu moves, a cancelled and a stored line,
// to the credit fade and the last clear.
//
// An ANSI or AVATAR caller receives exactly the bytes recorded in
// tests/door/sessions/. After a deliberate change to what they get, set
// QUIP_SESSION_OUT to a directory and run the test: it writes what the callers
// now receive there, to look at and to copy over the recorded files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "door/door_config.h"
#include "door/line_entry.h"
#include "door/main_flow.h"
#include "door/wall_store.h"
#include "kit/link/screen_writer.h"
#include "kit/session/hotkeys.h"
#include "kit/session/session_info.h"
#include "kit/session/status_line.h"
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

struct Script {
  const char* name;
  std::vector<KeyAt> keys;
};

// HANDLE, a line begun in two colours and cancelled; then NAME and a line
// with a phone number in it, which the wall gets as the censor text.
const Script kCancelThenAdvert = {"cancel_advert",
                                  {{300, kRight},
                                   {900, "\r"},
                                   {1800, "ab"},
                                   {2100, kUp},
                                   {2400, "c"},
                                   {2700, "\x08"},
                                   {3000, "\x1b"},
                                   {4000, kRight},
                                   {4600, "\r"},
                                   {5500, "call 555 1234 now"},
                                   {8000, "\r"}}};
// Left round to ANONYMOUS, and a line coloured by class.
const Script kClassColouredLine = {"class_line",
                                   {{400, kLeft}, {1000, "\r"}, {2000, "Hello wall, 42 here"}, {4500, "\r"}}};

// A wall of eleven entries in many colours; entry 6 holds a black (hidden)
// word, as a caller's colour keys can make.
std::string SampleWallFile() {
  const char* names[] = {"Zorro", "Night Owl", "Sysop", "Blue Moon", "The Kid", "Iceman",
                         "Vixen", "Mr. Modem", "Zap",   "Ghost",     "Dragon"};
  WallStoreRec store;
  for (int i = 1; i <= kWallEntries; ++i) {
    const std::string text = "line " + std::to_string(i) + " from a caller, Some CAPS and 123";
    std::string line;
    for (size_t k = 0; k < text.size(); ++k) {
      const int colour = i == 6 && k < 4 ? 0 : 1 + (i + static_cast<int>(k)) % 15;
      line += static_cast<char>(40 + colour);
      line += text[k];
    }
    store.entries[i] = WallEntry{std::string(names[i - 1]) + " \xE8 ", line};
  }
  return FormatWall(store);
}

struct SessionResult {
  std::string sent;  // what the caller received
  std::string log;   // the host's log
  WallEntry newest;  // the wall's newest entry afterwards
};

// The door between DoorInit and its end, as its main flow runs it, for a
// remote caller of the given emulation.
SessionResult RunSession(EmulationKind emulation, const Script& script) {
  const TestEnv env = StartTestSession();
  UseMemoryLink();
  SessionInfo.AnsiFlag = emulation == EmulationKind::Ansi;
  SessionInfo.AvatarFlag = emulation == EmulationKind::Avatar;
  for (const char* ext : {".ANS", ".AVT", ".ASC"})
    WriteFile(SessionInfo.HomeDir + "quipwall" + ext, ReadFile(kArtDir + "quipwall" + ext));
  WriteFile(SessionInfo.HomeDir + kWallFileName, SampleWallFile());
  DoorConfig = DefaultDoorConfig();
  DoorState = DoorStateRec{};
  TakeSent();

  DoorStatusLine(10);
  StatusLocked = true;
  HotkeyTable[72] = nullptr;
  HotkeyTable[80] = nullptr;
  DoorClrScr();
  ClearEntryFlags();
  SetMenuChoice(4);
  CreateWallIfMissing();
  LoadWall();
  TypingColor = DoorConfig.StartingColor;
  for (const KeyAt& k : script.keys) ScheduleKeys(k.ms, k.keys);
  WallScreen();
  DoorClrScr();
  ClearScheduledKeys();
  SessionResult result{TakeSent(), ReadFile(env.dir + "VESK.LOG"), {}};
  LoadWall();
  result.newest = WallStore.entries[kWallEntries];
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
      EXPECT_EQ(run.newest.author, advert ? "Demo Caller \xE8 " : DoorConfig.AnonymousString + " \xE8 ");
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

}  // namespace
