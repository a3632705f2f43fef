#include "kit/output/display_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "kit/link/session_info.h"
#include "kit/session/key_input.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "support/memory_link.h"
#include "support/test_env.h"

namespace {

class DisplayFile : public ::testing::Test {
 protected:
  TestEnv env;
  std::string home, savedCwd;
  void SetUp() override {
    env = StartTestSession();
    UseMemoryLink();
    TakeSent();
    // The node directory is the current one; the door's home is elsewhere.
    home = MakeScratchDir();
    ThisHost().info.HomeDir = home;
    char buf[4096];
    savedCwd = getcwd(buf, sizeof buf) ? buf : "/";
    ASSERT_EQ(chdir(env.dir.c_str()), 0);
    SetRecWord(ThisHost().exitInfo, exitinfo::kScreenLength, 24);
  }
  void TearDown() override { ASSERT_EQ(chdir(savedCwd.c_str()), 0); }
  void Caller(bool ansi, bool avatar) {
    ThisHost().info.AnsiFlag = ansi;
    ThisHost().info.AvatarFlag = avatar;
  }
};

std::string Lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A display file goes out in pieces of 128 bytes, each tested for the
// centring code at its own start: a line of the file is centred when, and
// only when, its code falls on a piece's first byte.
TEST_F(DisplayFile, ACentringCodeInAFileActsOnlyAtAPieceStart) {
  struct Case {
    size_t before;
    bool centred;
  };
  const Case cases[] = {{127, false}, {128, true}, {129, false}};
  for (const Case& c : cases) {
    ConsoleClearWindow(7);
    ConsoleGotoXY(1, 1);
    WriteFile(env.dir + "centred.ASC", std::string(c.before, '.') + "`C:title\r\n");
    EXPECT_EQ(DoorDisplayFile("centred", "", 0), 0) << c.before;
    const int row = static_cast<int>(c.before / 80) + 1;
    const size_t column = c.centred ? 38 : c.before % 80;  // 0-based: column 41 - 5 / 2
    EXPECT_EQ(ScreenRow(row).substr(column, 5), "title") << c.before;
  }
}

TEST_F(DisplayFile, TheVariantIsChosenForTheCaller) {
  struct Case {
    const char* name;
    bool ansi, avatar;
    std::vector<std::string> files;  // "n:" node (language) directory, "h:" home
    const char* shown;
  };
  // In the second case the node's .VSK is passed over for want of an .ASC, yet the home's .VSK is
  // shown although it has none either.
  const Case cases[] = {
      {"ANSI prefers the node's .ANS over home's .VSK", true, false, {"n:pic.ANS", "h:pic.VSK"}, "n:pic.ANS"},
      {"plain caller skips a .VSK with no .ASC beside it", false, false, {"n:pic.VSK", "h:pic.VSK"}, "h:pic.VSK"},
      {"plain caller takes the .ASC", false, false, {"n:pic.VSK", "n:pic.ASC"}, "n:pic.ASC"},
      {"AVATAR before ANSI", true, true, {"h:pic.ANS", "h:pic.AVT"}, "h:pic.AVT"},
      {"names match whatever their case", true, false, {"h:PIC.ans"}, "h:PIC.ans"},
      {"the bare name last", true, false, {"n:pic"}, "n:pic"},
  };
  for (const Case& c : cases) {
    // Run again for each case, so that files written for an earlier one cannot be picked.
    SetUp();
    Caller(c.ansi, c.avatar);
    // Each file holds its own label, such as "h:pic.AVT", so the output tells which one was
    // opened. The first two characters choose the directory and are cut off the file name.
    for (const std::string& f : c.files) WriteFile((f[0] == 'n' ? env.dir : home) + f.substr(2), f);
    EXPECT_EQ(DoorDisplayFile("pic", "", 0), 0) << c.name;
    EXPECT_EQ(TakeSent(), c.shown) << c.name;
  }
}

TEST_F(DisplayFile, ANameWithADotIsOpenedAsItIs) {
  WriteFile(env.dir + "odd.txt", "just this");
  WriteFile(env.dir + "odd.txt.ANS", "not this");
  EXPECT_EQ(DoorDisplayFile("odd.txt", "", 0), 0);
  EXPECT_EQ(TakeSent(), "just this");
  EXPECT_EQ(DoorDisplayFile("missing", "", 0), 1);
  EXPECT_EQ(TakeSent(), "");
  EXPECT_FALSE(KitOutput.display.DisplayActive);
}

TEST_F(DisplayFile, NoPagingMeansNoPrompt) {
  WriteFile(env.dir + "long.ANS", Lines(100));
  EXPECT_EQ(DoorDisplayFile("long", "", 0), 0);
  EXPECT_EQ(TakeSent(), Lines(100));
}

TEST_F(DisplayFile, MorePromptAfter23LinesOnA24LineScreen) {
  WriteFile(env.dir + "long.ANS", Lines(60));
  // One Enter for each prompt, taken as Yes: 60 lines stop after 23 and 46, and the last 14 need
  // no third prompt.
  KeyboardPush("\r\r");
  EXPECT_EQ(DoorDisplayFile("long", "", 1), 0);
  const std::string sent = TakeSent();
  const size_t first = sent.find("Continue? [Yes/no/=]");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(Count(sent.substr(0, first), "\n"), 23);
  const size_t second = sent.find("Continue?", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(Count(sent.substr(first, second - first), "\n"), 23);
  EXPECT_EQ(Count(sent, "Continue?"), 2);
  EXPECT_NE(sent.find("line 60\r\n"), std::string::npos);
}

TEST_F(DisplayFile, NonStopAndNoKeys) {
  WriteFile(env.dir + "long.ANS", Lines(80));
  // Keys typed while abort keys are armed and output runs are lost: these
  // come once the prompt waits.
  ScheduleKeys(100, "=");
  EXPECT_EQ(DoorDisplayFile("long", "Ss", 1), 0);
  const std::string sent = TakeSent();
  EXPECT_EQ(Count(sent, "Continue?"), 1);
  EXPECT_NE(sent.find("line 80\r\n"), std::string::npos);
  ScheduleKeys(200, "n");
  EXPECT_EQ(DoorDisplayFile("long", "Ss", 1), 2);
  EXPECT_EQ(TakeSent().find("line 30"), std::string::npos);
  EXPECT_TRUE(KitOutput.display.AbortKeys.empty());
}

TEST_F(DisplayFile, AFormFeedStartsTheCountAgain) {
  WriteFile(env.dir + "ff.ANS", "top\r\n\x0c" + Lines(40));
  KeyboardPush("n");
  EXPECT_EQ(DoorDisplayFile("ff", "", 1), 2);
  const std::string sent = TakeSent();
  const size_t prompt = sent.find("Continue?");
  ASSERT_NE(prompt, std::string::npos);
  // Had the count run on from "top", the prompt would come after 22 line ends behind the form
  // feed, not 24.
  EXPECT_EQ(Count(sent.substr(sent.find('\x0c'), prompt - sent.find('\x0c')), "\n"), 24);
}

TEST_F(DisplayFile, AbortKeysStopTheDisplay) {
  WriteFile(env.dir + "pic.ANS", std::string(2000, '#'));
  KeyboardPush("x");
  EXPECT_EQ(DoorDisplayFile("pic", "Ss", 0), 0);  // x is dropped
  EXPECT_EQ(TakeSent().size(), 2000u);
  KeyboardPush("s");
  EXPECT_EQ(DoorDisplayFile("pic", "Ss", 0), 0x73);
  EXPECT_LT(TakeSent().size(), 200u);
  EXPECT_TRUE(KitOutput.display.AbortKeys.empty());
  // Without abort keys a key typed meanwhile is the result.
  KeyboardPush("q");
  EXPECT_EQ(DoorDisplayFile("pic", "", 0), 'q');
}

// Keys typed ahead of a display, on either side, are each looked at in turn
// between and inside its pieces: other keys are dropped, and an abort key
// ends the display where it is found, whichever checks of a piece take it in.
TEST_F(DisplayFile, KeysTypedAheadAreLookedAtInTurn) {
  WriteFile(env.dir + "pic.ANS", std::string(2000, '#'));
  struct Case {
    std::string local, remote;
    uint8_t result;
    size_t sent;
  };
  // One key is taken in at each look, and one is looked at before each
  // character: the bytes shown are the keys ahead of the abort key.
  const Case cases[] = {
      {"x", "", 0, 2000},
      {"s", "", 's', 0},
      {"xs", "", 's', 1},
      {"xxxs", "", 's', 3},
      {"xxxxxxxxxs", "", 's', 9},
      {"\x1b", "", 0, 2000},
      {"", "x", 0, 2000},
      {"", "s", 's', 0},
      {"", "xs", 's', 1},
      {"", "xxxxxs", 's', 5},
      {"", "xxxxxxxxxxxxs", 's', 12},
      {"", "\x1b[As", 's', 1},  // the Up key is one key of two bytes
      {"x", "xS", 'S', 2},
      {"xx", "xxS", 'S', 4},
  };
  for (const Case& c : cases) {
    KeyboardPush(c.local);
    MemoryLink.incoming = c.remote;
    const uint8_t result = DoorDisplayFile("pic", "Ss", 0);
    const size_t sent = TakeSent().size();
    EXPECT_EQ(result, c.result) << c.local << "|" << c.remote;
    EXPECT_EQ(sent, c.sent) << c.local << "|" << c.remote;
    EXPECT_FALSE(DoorKeyPressed()) << c.local << "|" << c.remote;
  }
}

// A key that comes while the display waits (a Ctrl-W code) is seen at the
// character after the wait, whichever piece the wait ends, and whether the
// checks before it came back empty or not.
TEST_F(DisplayFile, AnAbortKeyThatComesDuringAWaitIsSeenAtTheNextCharacter) {
  struct Case {
    size_t before;  // bytes of the picture ahead of the wait
    std::string typedAhead;
    size_t sent;
  };
  // A wait that ends a piece is followed by the checks after it, which take
  // the key before the next piece; inside a piece one more character goes.
  const Case cases[] = {{0, "", 1}, {127, "", 127}, {128, "", 129}, {300, "", 301}, {300, "x", 301}, {383, "", 383}};
  for (const Case& c : cases) {
    WriteFile(env.dir + "pic.ANS", std::string(c.before, '#') + "\x17" + std::string(1000, '#'));
    KeyboardPush(c.typedAhead);
    ScheduleKeys(100, "s");
    const uint8_t result = DoorDisplayFile("pic", "Ss", 0);
    const size_t sent = TakeSent().size();
    EXPECT_EQ(result, 's') << c.before;
    EXPECT_EQ(sent, c.sent) << c.before;
    ClearScheduledKeys();
  }
}

TEST_F(DisplayFile, TheSauceRecordIsNotShown) {
  std::string sauce = "SAUCE00" + std::string(121, ' ');
  // A 1Ah inside the picture (here an AVATAR colour argument) is picture.
  const std::string art =
      "art\x16\x01\x1a"
      "data";
  struct Case {
    const char* name;
    std::string file, shown;
  };
  std::string withComment = sauce;
  withComment[104] = 1;
  const Case cases[] = {
      {"plain record", art + "\x1a" + sauce, art},
      {"comment block", art + "\x1a" + "COMNT" + std::string(64, 'c') + withComment, art},
      {"no end-of-file byte", art + sauce, art},
      {"not a record", art + "SAUCE01" + std::string(121, ' '), art + "SAUCE01" + std::string(121, ' ')},
      {"too short", "SAUCE00", "SAUCE00"},
  };
  for (const Case& c : cases) {
    WriteFile(env.dir + "art.ANS", c.file);
    EXPECT_EQ(DoorDisplayFile("art", "", 0), 0) << c.name;
    EXPECT_EQ(TakeSent(), c.shown) << c.name;
  }
}

}  // namespace
