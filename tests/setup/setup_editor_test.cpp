// The setup editor driven in-process: keys pushed into the keyboard, the
// manual clock, the screen read back from the console grid.
#include "setup/setup_editor.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/wait.h"
#include "setup/setup_config_file.h"
#include "support/test_env.h"

namespace {

const std::string kDefaultFile =
    "1\r\n15\r\n35\r\n8\r\n7\r\n15\r\n2\r\n10\r\n15\r\n4\r\n4\r\n12\r\n15\r\n"
    "Fuckin' Lamer\r\n[CENSORED: BBS ADD]\r\n";

// An extended key is a NUL and a scan code; the explicit length keeps the NUL from ending the
// string.
const std::string kUp("\0H", 2), kDown("\0P", 2), kLeft("\0K", 2), kRight("\0M", 2);

// The file's lines, without their CR LF.
std::vector<std::string> Lines(const std::string& bytes) {
  // A last line without CR LF is kept, and a closing CR LF adds no empty line: "a\r\n\r\n" gives
  // "a" and "".
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    out.push_back(bytes.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

// A name length as the screen shows it, between its two dots.
std::string Edged(const std::string& number) { return "\xFA" + number + "\xFA"; }

// Reads characters without their colours, with columns and rows counted from 1. Text drawn in
// colour 0 still matches, so visibility needs a CellAttr check of its own.
std::string TextAt(int col, int row, size_t length) {
  std::string s;
  for (size_t i = 0; i < length; ++i) s += static_cast<char>(CellChar(col + static_cast<int>(i), row));
  return s;
}

// Runs the editor inside the test process: Start loads a file, Press feeds keys through SetupPass,
// and Quit answers the save prompt and finishes. Code that must act while the editor is waiting
// goes through OnWait, the idle hook. It is static and has no fixture object, which is why the
// members it uses are static too.
class SetupEditor : public ::testing::Test {
 protected:
  // Runs at every wait of the program: `watch` sees each one; when no key is
  // left, the next of `whenIdle` runs (it may look and type more). A program
  // still waiting after that has run out of keys: the test is wrong, so stop
  // it rather than hang.
  static inline std::function<void()> watch;
  static inline std::vector<std::function<void()>> whenIdle;
  // Counts the waits that found neither a key nor a step. It is not set back when keys arrive, so
  // the limit holds for the whole test.
  static inline int idleWaits = 0;

  static void OnWait() {
    if (watch) watch();
    if (KeyboardKeyWaiting()) return;
    if (!whenIdle.empty()) {
      // The step is copied and taken off the list before it runs, so it may itself change
      // whenIdle.
      auto step = whenIdle.front();
      whenIdle.erase(whenIdle.begin());
      step();
      return;
    }
    if (++idleWaits > 2000) {
      std::fprintf(stderr, "the setup program is waiting for keys the test never typed\n");
      std::abort();
    }
  }

  void SetUp() override {
    // Read before the chdir below, since TearDown returns to it.
    home = HostCwd();
    dir = MakeScratchDir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ConsoleReset();
    KeyboardReset();
    ClockUseManual(10UL * 3600 * 1000);
    watch = nullptr;
    whenIdle.clear();
    idleWaits = 0;
    PlatformSetIdleHook(OnWait);
  }

  void TearDown() override {
    // The hook goes first: a step may have captured this fixture, which is about to be destroyed.
    PlatformSetIdleHook(nullptr);
    watch = nullptr;
    whenIdle.clear();
    [[maybe_unused]] int r = chdir(home.c_str());
  }

  static std::string HostCwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "/";
  }

  void Start(const std::string& file) {
    WriteFile(dir + "QUIPWALL.CFG", file);
    // Tables call Start repeatedly on the same run, some of them after a Quit. Press takes keys
    // only while QuitFlag is false, so SetupStart has to clear it.
    SetupStart(run);
  }

  // Types the keys and lets the program take every one of them.
  void Press(const std::string& keys) {
    // One SetupPass may take many keys, as when a text field or the prompt is open. If the keys
    // run out inside it, OnWait supplies the next step. Once QuitFlag is set, keys still in the
    // queue are left there.
    KeyboardPush(keys);
    while (!run.state.QuitFlag && KeyboardKeyWaiting()) SetupPass(run);
  }

  // Leaves through the save prompt; the program's last step clears the screen.
  void Quit(char answer) {
    // Escape brings the prompt and the answer follows it. Saving happens while Press runs, not in
    // SetupFinish, which is why the failed write further down ends inside Press.
    Press(std::string("\x1b") + answer);
    ASSERT_TRUE(run.state.QuitFlag);
    SetupFinish(run);
  }

  std::string SavedFile() { return ReadFile(dir + "QUIPWALL.CFG"); }

  void ExpectMarkerAt(int col, int row) {
    // The state and the screen are checked separately, as one could move without the other.
    EXPECT_EQ(run.state.MarkerX, col);
    EXPECT_EQ(run.state.MarkerY, row);
    EXPECT_EQ(CellChar(col, row), 0xED);
    EXPECT_EQ(CellAttr(col, row), 4);
  }

  std::string home, dir;
  SetupRun run;  // the program's run the test drives
};

TEST_F(SetupEditor, WithoutAFileShowsTheMessageAndSavesTheDefaults) {
  static std::string shown;
  static int shownAttr;
  shown.clear();
  // The message is gone again when SetupStart returns, so it is caught at the first wait whose top
  // row is read. The lambda captures nothing and reaches the two results because they are static.
  watch = [] {
    if (!shown.empty()) return;
    shown = ScreenRow(1);
    shownAttr = CellAttr(1, 1);
  };
  SetupStart(run);
  EXPECT_EQ(shown.substr(0, 44), "QUiPWALL.CFG NOT FOUND. USiNG DEFAULT VALUES");
  EXPECT_EQ(shownAttr, 15);
  // Then the screen with the defaults on it.
  EXPECT_EQ(TextAt(1, 1, 44), std::string(44, ' '));
  EXPECT_EQ(CellChar(55, 16), 0xFB);
  EXPECT_EQ(CellAttr(55, 16), 4);
  EXPECT_EQ(TextAt(56, 17, 4), Edged("35"));
  EXPECT_EQ(TextAt(54, 18, 20), "Fuckin' Lamer       ");
  EXPECT_EQ(TextAt(51, 19, 20), "[CENSORED: BBS ADD] ");
  EXPECT_EQ(CellAttr(54, 18), 4);
  const int swatchColours[] = {15, 8, 7, 15, 2, 10, 15, 4, 4, 12, 15};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(CellChar(29, 13 + i), 0xFE) << i;
    EXPECT_EQ(CellAttr(29, 13 + i), swatchColours[i]) << i;
  }
  ExpectMarkerAt(10, 13);
  // Starting without a file must not create one; that is left to the save.
  EXPECT_EQ(access((dir + "QUIPWALL.CFG").c_str(), F_OK), -1);

  Quit('Y');
  EXPECT_EQ(SavedFile(), kDefaultFile);
  EXPECT_EQ(DirectoryNames(dir), std::set<std::string>{"QUIPWALL.CFG"});
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, ' ')) << row;
  EXPECT_EQ(CellAttr(40, 12), 7);
}

TEST_F(SetupEditor, TabGoesThroughThePanelsAndBack) {
  Start(kDefaultFile);
  Press("\t");
  ExpectMarkerAt(34, 16);
  EXPECT_EQ(CellAttr(10, 13), 0);  // the old marker is drawn invisible
  Press("\t");
  ExpectMarkerAt(34, 22);
  EXPECT_EQ(run.state.Panel, kPanelQuit);
  Press("\t");
  ExpectMarkerAt(10, 13);
  EXPECT_EQ(run.state.Panel, kPanelColours);
  EXPECT_EQ(CellAttr(34, 16), 0);
  EXPECT_EQ(CellAttr(34, 22), 0);
}

TEST_F(SetupEditor, UpAndDownWrapWithinThePanel) {
  // Colours take rows 13 to 23, options rows 16 to 19, and Quit row 22 alone. So Up from 13 lands
  // on 23, and four times Down from 16 passes 17, 18 and 19 and is back at 16.
  const struct {
    const char* name;
    std::string keys;
    int col, row;
  } cases[] = {
      {"Up from Starting Color", kUp, 10, 23},
      {"Down from Censor Color", kUp + kDown, 10, 13},
      {"all the way down", std::string() + kDown + kDown + kDown + kDown + kDown, 10, 18},
      {"Up from Censor BBS Adverts", "\t" + kUp, 34, 19},
      {"Down from Censor String", "\t" + kDown + kDown + kDown + kDown, 34, 16},
      {"Quit stays", "\t\t" + kUp + kDown + kDown, 34, 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a fresh screen and keyboard, something left by the case before could satisfy the
    // checks.
    ConsoleReset();
    KeyboardReset();
    Start(kDefaultFile);
    Press(c.keys);
    ExpectMarkerAt(c.col, c.row);
  }
}

// Each row of the colour column changes its own number of the file.
TEST_F(SetupEditor, SpaceStepsTheMarkedColourAndItsSwatch) {
  // Lines counted from 1, hence the -1 at each use. The jump from 2 to 4 leaves out the name
  // length.
  const size_t fileLine[] = {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    ConsoleReset();
    KeyboardReset();
    Start(kDefaultFile);
    std::string keys;
    for (int k = 0; k < i; ++k) keys += kDown;
    Press(keys + " ");
    std::vector<std::string> lines = Lines(kDefaultFile);
    const int old = std::stoi(lines[fileLine[i] - 1]);
    // Colours go round from 15 to 1 and skip 0, which would be invisible on black. Row 0 goes from
    // 15 to 1, row 1 from 8 to 9.
    const int now = old == 15 ? 1 : old + 1;
    EXPECT_EQ(CellChar(29, 13 + i), 0xFE);
    EXPECT_EQ(CellAttr(29, 13 + i), now);
    Quit('y');
    lines[fileLine[i] - 1] = std::to_string(now);
    EXPECT_EQ(Lines(SavedFile()), lines);
  }
}

TEST_F(SetupEditor, EnterStepsAColourToo) {
  // A file that stops after two lines is accepted. Its colour 14 steps to 15, then round to 1.
  Start("1\r\n14\r\n");
  Press("\r");
  EXPECT_EQ(run.config.StartingColor, 15);
  EXPECT_EQ(CellAttr(29, 13), 15);
  Press("\r");
  EXPECT_EQ(run.config.StartingColor, 1);
  EXPECT_EQ(CellAttr(29, 13), 1);
}

TEST_F(SetupEditor, NameLengthStaysWithinOneAndThirtyFive) {
  Start(kDefaultFile);
  Press("\t" + kDown);
  // At 35 Right draws nothing: a mark put over the number stays.
  ConsolePutCell(57, 17, Cell{'X', 7});
  Press(kRight);
  EXPECT_EQ(run.config.MaxNameLength, 35);
  EXPECT_EQ(CellChar(57, 17), 'X');
  Press(kLeft);
  EXPECT_EQ(TextAt(56, 17, 4), Edged("34"));
  EXPECT_EQ(CellAttr(57, 17), 4);
  std::string keys;
  // 34 less 24 is 10, the smallest number with two digits. The next Left gives 9, padded with a
  // blank so that the dots stay in place, and eight more reach 1.
  for (int i = 0; i < 24; ++i) keys += kLeft;
  Press(keys);
  EXPECT_EQ(TextAt(56, 17, 4), Edged("10"));
  Press(kLeft);
  EXPECT_EQ(TextAt(56, 17, 4), Edged(" 9"));
  keys.clear();
  for (int i = 0; i < 8; ++i) keys += kLeft;
  Press(keys);
  EXPECT_EQ(TextAt(56, 17, 4), Edged(" 1"));
  // The same trick at the lower limit: column 58 holds the units digit, so a redraw of the 1 would
  // wipe out the X.
  ConsolePutCell(58, 17, Cell{'X', 7});
  Press(kLeft);
  EXPECT_EQ(run.config.MaxNameLength, 1);
  EXPECT_EQ(CellChar(58, 17), 'X');
  Press(kRight);
  EXPECT_EQ(TextAt(56, 17, 4), Edged(" 2"));
  Quit('Y');
  EXPECT_EQ(Lines(SavedFile())[2], "2");
}

TEST_F(SetupEditor, SpaceOnNameLengthFadesTheHint) {
  static std::vector<int> colours;
  colours.clear();
  // Takes one sample at each wait. The exact comparison below also shows that nothing else in
  // Start or Press waits.
  watch = [] { colours.push_back(CellAttr(36, 23)); };
  Start(kDefaultFile);
  Press("\t" + kDown + " ");
  EXPECT_EQ(colours, (std::vector<int>{8, 7, 15, 7, 8}));
  EXPECT_EQ(TextAt(36, 23, 26), "use left and right arrows!");
  EXPECT_EQ(CellAttr(36, 23), 0);
  // The hint has 26 characters from column 36, so 61 is its last. Both ends are in colour 0: the
  // text is still in the cells but cannot be seen.
  EXPECT_EQ(CellAttr(61, 23), 0);
  EXPECT_EQ(run.config.MaxNameLength, 35);
}

TEST_F(SetupEditor, LeftAndRightElsewhereAndOtherKeysChangeNothing) {
  // On a colour, on the check mark and on Quit.
  for (const std::string& place : {std::string(), std::string("\t"), std::string("\t\t")}) {
    SCOPED_TRACE(place.size());
    ConsoleReset();
    KeyboardReset();
    Start(kDefaultFile);
    Press(place);
    // A copy of the whole grid, whose At counts from 0 where CellChar counts from 1.
    const ConsoleState before = LocalScreen;
    // Besides the arrows: a letter, F1 as an extended key, Ctrl-A and DEL.
    Press(kLeft + kRight + "a" + std::string("\0;", 2) + "\x01" + "\x7f");
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(CellChar(col, row), before.At(row - 1, col - 1).ch) << col << "," << row;
        ASSERT_EQ(CellAttr(col, row), before.At(row - 1, col - 1).attr) << col << "," << row;
      }
    // Formatting the configuration compares all its values at once, including those the screen
    // does not show in full.
    EXPECT_EQ(FormatDoorConfig(run.config), kDefaultFile);
    EXPECT_FALSE(run.state.QuitFlag);
  }
}

TEST_F(SetupEditor, TheCheckMarkShowsOnlyForOne) {
  std::string file = kDefaultFile;
  // 2 is a valid number but does not count as checked. Space takes it to 0 and not to 1, then to
  // 1, then to 0 again.
  file[0] = '2';
  Start(file);
  EXPECT_EQ(CellChar(55, 16), ' ');
  Press("\t ");
  EXPECT_EQ(run.config.CensorAdverts, 0);
  EXPECT_EQ(CellChar(55, 16), ' ');
  Press(" ");
  EXPECT_EQ(CellChar(55, 16), 0xFB);
  EXPECT_EQ(CellAttr(55, 16), 4);
  Press(" ");
  EXPECT_EQ(CellChar(55, 16), ' ');
  Quit('y');
  EXPECT_EQ(Lines(SavedFile())[0], "0");
}

TEST_F(SetupEditor, TextFieldsAreTypedAfresh) {
  const struct {
    const char* name;
    std::string keys;  // after the field is chosen
    std::string text;
  } cases[] = {
      {"25 characters keep 20", "abcdefghijklmnopqrstuvwxy\r", "abcdefghijklmnopqrst"},
      {"Enter at once empties it", "\r", ""},
      {"Backspace on empty does nothing", "\b\bHi\r", "Hi"},
      {"Backspace takes the last", "abc\b\bX\r", "aX"},
      {"Backspace at the limit", "abcdefghijklmnopqrst\bZ!\r", "abcdefghijklmnopqrsZ"},
      {"Tab is ignored", "a\tb\r", "ab"},
      {"an extended key is two bytes", std::string("\0Hx\r", 4), std::string("\0Hx", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleReset();
    KeyboardReset();
    Start(kDefaultFile);
    // Tab and two Downs lead to row 18, and Space opens the field.
    Press("\t" + kDown + kDown + " " + c.keys);
    EXPECT_EQ(run.config.AnonymousString, c.text);
    // The blanks up to the full width show that the former text was wiped; the bracket checked
    // next shows that nothing ran past the field.
    EXPECT_EQ(TextAt(54, 18, 20), c.text + std::string(20 - c.text.size(), ' '));
    EXPECT_EQ(CellChar(74, 18), ']');
    EXPECT_EQ(run.state.MarkerY, 18);
  }
  Quit('y');
  // The last case is the one saved, so the NUL has to reach the file as well.
  EXPECT_EQ(Lines(SavedFile())[13], std::string("\0Hx", 3));
}

TEST_F(SetupEditor, CensorStringIsTypedAtItsOwnPlace) {
  Start(kDefaultFile);
  // Up from the first option wraps to row 19, the censor string.
  Press("\t" + kUp + " " + "<ad removed>\r");
  EXPECT_EQ(TextAt(50, 19, 22), "[<ad removed>        ]");
  EXPECT_EQ(CellAttr(51, 19), 4);
  // Opening the field and pressing Enter at once empties it. The file must still have its
  // fifteenth line, though an empty one.
  Press(" \r");
  Quit('Y');
  std::vector<std::string> lines = Lines(SavedFile());
  EXPECT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[13], "Fuckin' Lamer");
  EXPECT_EQ(lines[14], "");
}

TEST_F(SetupEditor, EveryQuitKeyBringsThePrompt) {
  // Escape and Ctrl-C, Q, W, X and Z, then the extended keys Alt-Q, W, Z and X.
  const std::string keys[] = {"\x1b",
                              "\x03",
                              "\x11",
                              "\x17",
                              "\x18",
                              "\x1a",
                              std::string("\0\x10", 2),
                              std::string("\0\x11", 2),
                              std::string("\0\x2c", 2),
                              std::string("\0\x2d", 2)};
  for (const std::string& key : keys) {
    SCOPED_TRACE(static_cast<int>(key.back()));
    ConsoleReset();
    KeyboardReset();
    Start(kDefaultFile);
    static bool prompted;
    prompted = false;
    // Press gives the quit key alone, so the prompt runs out of keys and this step runs while it
    // is on the screen. The pushed n then lets the pass end.
    whenIdle = {[] {
      prompted = TextAt(41, 22, 11) == "Save? [Y/N]" && CellAttr(41, 22) == 15;
      KeyboardPush("n");
    }};
    Press(key);
    EXPECT_TRUE(prompted);
    EXPECT_TRUE(run.state.QuitFlag);
    EXPECT_EQ(TextAt(41, 22, 11), std::string(11, ' '));
    EXPECT_EQ(CellAttr(41, 22), 0);
  }
}

TEST_F(SetupEditor, PromptWaitsForYesOrNo) {
  // 00h 59h is Shift-F6, whose scan code is a 'Y'.
  Start(kDefaultFile);
  static bool stillUp;
  stillUp = false;
  whenIdle = {[this] {
    stillUp = !run.state.QuitFlag && TextAt(41, 22, 11) == "Save? [Y/N]";
    KeyboardPush("N");
  }};
  // Two Tabs and Enter open the prompt from the Quit panel; the keys after that must all be
  // refused. Had one been taken as an answer, the editor would have quit before the idle step ran,
  // and stillUp would be false.
  Press("\t\t\rx\t" + std::string("\0Y", 2) + "\x1b");
  EXPECT_TRUE(stillUp);
  EXPECT_TRUE(run.state.QuitFlag);
}

TEST_F(SetupEditor, NoLeavesTheFileAsItWas) {
  // Valid, but not as the program would write it.
  const std::string file = "1 on\n7\r\n\r\n20\r\n8\r\n7\r\n15\r\n2\r\n10\r\n15\r\n4\r\n4\r\n12\r\n15\r\nanon\r\ncens";
  // The reader accepts "1 on", a bare LF as a line end, a blank line before the 20 and a last line
  // without an end. A rewrite would tidy these, so the byte comparison below would notice one.
  Start(file);
  EXPECT_EQ(run.config.StartingColor, 7);
  EXPECT_EQ(run.config.MaxNameLength, 20);
  EXPECT_EQ(TextAt(56, 17, 4), Edged("20"));
  // Changes a colour, the name length and a text, so there is something to lose.
  Press(" \t" + kDown + kLeft + kDown + " new\r");
  Quit('n');
  EXPECT_EQ(SavedFile(), file);
  EXPECT_EQ(DirectoryNames(dir), std::set<std::string>{"QUIPWALL.CFG"});
}

TEST_F(SetupEditor, SavingReplacesTheFileWhateverTheCaseOfItsName) {
  WriteFile(dir + "quipwall.cfg", kDefaultFile);
  SetupStart(run);
  Press("\t" + kDown + kLeft);
  Quit('y');
  EXPECT_EQ(Lines(ReadFile(dir + "quipwall.cfg"))[2], "34");
  // On a file system that tells case apart, a save under the fixed name would have left a second
  // file.
  EXPECT_EQ(access((dir + "QUIPWALL.CFG").c_str(), F_OK), -1);
}

TEST_F(SetupEditor, BadNumberEndsWithAReport) {
  const struct {
    std::string file;
    int code;
    const char* report;
  } cases[] = {
      {"1\r\n1x\r\n", 106, "QUIPWALL.CFG line 2 \\(Starting Color\\): not a number"},
      {"1\r\n15\r\n35\r\n8\r\n7\r\n15\r\n2\r\n10\r\n15\r\n4\r\n4\r\n12\r\n256\r\n", 201,
       "QUIPWALL.CFG line 13 \\(Censor Color\\): not in the range 0-255"},
  };
  for (const auto& c : cases) {
    // Not through Start, because SetupStart ends the process and has to run within EXPECT_EXIT.
    // That happens in a child, so `run` is unchanged here for the next case. The reports are
    // regular expressions, hence the escaped brackets.
    WriteFile(dir + "QUIPWALL.CFG", c.file);
    EXPECT_EXIT(SetupStart(run), ::testing::ExitedWithCode(c.code), c.report);
  }
}

TEST_F(SetupEditor, FailedWriteEndsWithAReportAndKeepsTheOldFile) {
  Start(kDefaultFile);
  Press("\t" + kDown + kLeft);
  // Set directly because typing stops at 20 characters; 255 alone exceeds the 200-byte limit set
  // below. Ignoring SIGXFSZ there makes the write fail with EFBIG, where the signal would
  // otherwise kill the process.
  run.config.AnonymousString = std::string(255, 'a');
  // Writes past 200 bytes fail, as on a full disk: room for the report (its
  // capture is a file too), not for the file.
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = 200;
        setrlimit(RLIMIT_FSIZE, &limit);
        Press("\x1by");
      },
      ::testing::ExitedWithCode(101), "cannot write QUIPWALL.CFG in .*: File too large");
  EXPECT_EQ(SavedFile(), kDefaultFile);
  // No half-written scratch file may be left beside the old one.
  EXPECT_EQ(DirectoryNames(dir), std::set<std::string>{"QUIPWALL.CFG"});
}

// QUIPWALL.CFG kept elsewhere behind a link: the link stays, the file behind
// it takes the new values and keeps its mode.
TEST_F(SetupEditor, ALinkedFileStaysALink) {
  ASSERT_EQ(mkdir((dir + "conf").c_str(), 0755), 0);
  WriteFile(dir + "conf/quipwall.cfg", kDefaultFile);
  // chmod is not subject to the umask, so the mode is exactly 0660. A file newly created under a
  // common umask such as 022 would not have it, which makes a lost mode show.
  ASSERT_EQ(chmod((dir + "conf/quipwall.cfg").c_str(), 0660), 0);
  // The target is relative and is resolved from the link's own directory, not from the working
  // directory.
  ASSERT_EQ(symlink("conf/quipwall.cfg", (dir + "QUIPWALL.CFG").c_str()), 0);
  SetupStart(run);
  Press("\t" + kDown + kLeft);
  Quit('y');
  struct stat st {};
  // lstat looks at the link itself; the stat further down follows the path to the file behind it.
  ASSERT_EQ(lstat((dir + "QUIPWALL.CFG").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Lines(ReadFile(dir + "conf/quipwall.cfg"))[2], "34");
  ASSERT_EQ(stat((dir + "conf/quipwall.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(DirectoryNames(dir + "conf"), std::set<std::string>{"quipwall.cfg"});
}

// The scratch file was once QUIPWALL.$$$, opened without O_EXCL: a link
// planted there had its target overwritten. A link at that name now stays as
// it is, and so does what it points to.
TEST_F(SetupEditor, ALinkAtTheOldScratchNameIsLeftAlone) {
  WriteFile(dir + "victim", "precious");
  ASSERT_EQ(symlink((dir + "victim").c_str(), (dir + "QUIPWALL.$$$").c_str()), 0);
  Start(kDefaultFile);
  Press("\t" + kDown + kLeft);
  Quit('y');
  EXPECT_EQ(ReadFile(dir + "victim"), "precious");
  struct stat st {};
  ASSERT_EQ(lstat((dir + "QUIPWALL.$$$").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // Shows that the save did take place; without it, an untouched victim would prove nothing.
  EXPECT_EQ(Lines(SavedFile())[2], "34");
}

}  // namespace
