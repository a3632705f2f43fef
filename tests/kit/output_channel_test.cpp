#include "kit/output/output_channel.h"

#include <gtest/gtest.h>

#include "kit/output/display_file.h"
#include "kit/session/key_input.h"
#include "kit/session/session_end.h"
#include "platform/console.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "support/memory_link.h"
#include "support/test_env.h"

namespace {

class OutputChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    StartTestSession();
    UseMemoryLink();
    TakeSent();
  }
};

// Every piece ends with the session checks, and each check takes one waiting
// key from the sysop's keyboard: the keys taken count the pieces.
TEST_F(OutputChannel, WritesGoInPiecesOfAtMost128) {
  struct Case {
    size_t length;
    bool line;
    size_t pieces;
  };
  const Case cases[] = {{0, false, 1},   {1, false, 1},  {127, false, 1}, {128, false, 2},
                        {200, false, 2}, {126, true, 2}, {300, false, 3}};
  for (const Case& c : cases) {
    ThisSession().keys.LocalKeyQueue.clear();
    KeyboardReset();
    KeyboardPush("abcdefgh");
    const std::string text(c.length, 'x');
    if (c.line) {
      WriteLine(text);
    } else {
      WriteText(text);
    }
    EXPECT_EQ(ThisSession().keys.LocalKeyQueue.size(), c.pieces) << c.length;
    EXPECT_EQ(TakeSent(), text + (c.line ? "\r\n" : ""));
  }
}

TEST_F(OutputChannel, BothScreensGetTheText) {
  ConsoleGotoXY(1, 5);
  WriteLine("hello");
  EXPECT_EQ(TakeSent(), "hello\r\n");
  EXPECT_EQ(ScreenRow(5).substr(0, 5), "hello");
  EXPECT_EQ(ConsoleWhereY(), 6);
}

TEST_F(OutputChannel, CentringLooksAtEachPiece) {
  ConsoleGotoXY(30, 3);
  WriteText("`C:" + std::string(90, 'y'));  // longer than a line: column 1
  EXPECT_EQ(CellChar(1, 3), 'y');
  ConsoleGotoXY(70, 7);
  WriteText("`c:");  // nothing visible: the middle of the line
  EXPECT_EQ(ConsoleWhereX(), 41);
  ConsoleGotoXY(1, 9);
  WriteLine("`C:hello");  // five letters from column 39
  EXPECT_EQ(ScreenRow(9).substr(38, 5), "hello");
  // A piece of 128 bytes ends a write; the next piece is looked at on its own.
  ConsoleGotoXY(1, 11);
  WriteText(std::string(128, '.') + "`C:ab");
  EXPECT_EQ(ScreenRow(12).substr(39, 2), "ab");
}

// Centring looks at the start of each piece of 128 bytes and nowhere else:
// a code one byte either side of a piece's start is shown as nothing and
// moves nothing, and one split across two pieces neither.
TEST_F(OutputChannel, CentringTakesEffectOnlyAtThePieceStart) {
  struct Case {
    size_t before;  // bytes written ahead of the code
    bool centred;
  };
  const Case cases[] = {{0, true}, {1, false}, {126, false}, {127, false}, {128, true}, {129, false}, {256, true}};
  for (const Case& c : cases) {
    ConsoleClearWindow(7);
    ConsoleGotoXY(1, 1);
    // Filler that ends a row where it ends: the rows it fills are full.
    WriteText(std::string(c.before, '.') + "`C:ab" + "\r\n");
    const int row = static_cast<int>(c.before / 80) + 1;
    const size_t column = c.centred ? 39 : c.before % 80;  // 0-based: column 40 is the middle
    EXPECT_EQ(ScreenRow(row).substr(column, 2), "ab") << c.before;
    EXPECT_EQ(ScreenRow(row).find('`'), std::string::npos) << c.before;
  }
}

// Measuring a centred piece looks at what its control codes show without
// starting them: a colour, prompt or include code in it is collected once,
// when the piece is written, and the text after it is shown.
TEST_F(OutputChannel, MeasuringACentredPieceStartsNoCode) {
  struct Case {
    std::string code;   // a control code inside the centred piece
    std::string shown;  // what the row shows of the piece
  };
  const Case cases[] = {
      {"\x0b[1F", "abcdef"},       // a colour: two hex digits, then text
      {"\x0b]000", "abcdef"},      // a prompt by its number (none: nothing shown)
      {"\x0b!NOFILE|", "abcdef"},  // an include of a file that is not there
  };
  for (const Case& c : cases) {
    ConsoleClearWindow(7);
    ConsoleGotoXY(1, 4);
    WriteText("`C:abc" + c.code + "def\r\n");
    EXPECT_NE(ScreenRow(4).find(c.shown), std::string::npos) << ScreenRow(4);
    // And the expander is left as it was: the next line is text alone.
    ConsoleGotoXY(1, 6);
    WriteText("next\r\n");
    EXPECT_EQ(ScreenRow(6).substr(0, 4), "next");
  }
}

// Nor does the measuring run what a code asks for: a clear to the line's
// end in a centred piece goes to the caller once.
TEST_F(OutputChannel, MeasuringACentredPieceRunsNoAction) {
  ConsoleGotoXY(1, 4);
  TakeSent();
  WriteText("`C:ab\x0b\\cd");
  const std::string sent = TakeSent();
  size_t clears = 0;
  for (size_t at = 0; (at = sent.find("\x1b[K", at)) != std::string::npos; ++at) ++clears;
  EXPECT_EQ(clears, 1u) << sent;
}

// The hang-up code in a centred piece drops DTR where it stands, once the
// text before it has gone to the caller, not while the piece is measured.
// The carrier goes with it, and the session ends: what the caller had when
// DTR dropped is written where the test can read it.
std::string hangUpRecordPath;
void RecordHangUpThenEnd() {
  WriteFile(hangUpRecordPath, MemoryLink.sent.substr(0, MemoryLink.sentAtHangUp));
  DoorExitHandler();
}

TEST_F(OutputChannel, AHangUpCodeInACentredPieceActsWhereItStands) {
  const TestEnv env = StartTestSession();
  UseMemoryLink();
  TakeSent();
  hangUpRecordPath = env.dir + "caller.txt";
  EXPECT_EXIT(
      {
        AtProgramExit(RecordHangUpThenEnd);
        WriteText("`C:ab\x0bXcd");
        FlushDoorOutput();
      },
      ::testing::ExitedWithCode(0), "");
  const std::string before = ReadFile(hangUpRecordPath);
  ASSERT_GE(before.size(), 2u);
  EXPECT_EQ(before.substr(before.size() - 2), "ab") << before;
}

TEST_F(OutputChannel, AnAbortKeyStopsTheRestOfTheOutput) {
  KitOutput.display.AbortKeys = "Ss";
  KeyboardPush("s");
  WriteText("abcdef");
  // The character being processed is still shown; the rest is dropped.
  EXPECT_EQ(TakeSent(), "a");
  EXPECT_TRUE(KitOutput.display.aborted);
  WriteText("more");
  EXPECT_EQ(TakeSent(), "");
  // The key was put back for the display to read.
  EXPECT_EQ(DoorReadKey(), 's');
}

TEST_F(OutputChannel, OtherKeysPressedDuringAnAbortableOutputAreLost) {
  KitOutput.display.AbortKeys = "Ss";
  KeyboardPush("x");
  WriteText("abc");
  EXPECT_EQ(TakeSent(), "abc");
  EXPECT_FALSE(DoorKeyPressed());
}

// The key check comes before every character, also in the middle of a piece:
// a key typed while a code of the piece waits stops the output one character
// later.
TEST_F(OutputChannel, AnAbortKeyTypedInTheMiddleOfAPieceIsSeenAtTheNextCharacter) {
  KitOutput.display.AbortKeys = "Ss";
  ScheduleKeys(100, "s");
  WriteText(
      "abc\x17"
      "defg");  // Ctrl-W waits a second
  EXPECT_EQ(TakeSent(), "abcd");
  EXPECT_TRUE(KitOutput.display.aborted);
  EXPECT_EQ(DoorReadKey(), 's');
}

// What the caller got and the whole local grid after text was written into a
// fresh session (in a text window when one is given): at once, or a byte at
// a time, which takes every sequence and run through the byte-by-byte paths.
struct Written {
  std::string sent, screen;
};
struct Window {
  int left = 1, top = 1, right = 80, bottom = 25;
};
Written WriteInSession(const std::string& text, bool whole, bool abortKeys, Window w = {}) {
  StartTestSession();
  UseMemoryLink();
  ConsoleSetWindow(w.left, w.top, w.right, w.bottom);
  TakeSent();
  KitOutput.display.AbortKeys = abortKeys ? "Ss" : "";
  if (whole) {
    WriteText(text);
  } else {
    for (char c : text) WriteText(std::string(1, c));
  }
  KitOutput.display.AbortKeys.clear();
  Written r;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      r.screen += static_cast<char>(CellChar(col, row));
      r.screen += static_cast<char>(CellAttr(col, row));
    }
  r.screen += static_cast<char>(LocalScreen.curX);
  r.screen += static_cast<char>(LocalScreen.curY);
  r.sent = TakeSent();
  ConsoleSetWindow(1, 1, 80, 25);
  return r;
}

// Plain text goes on in runs; sequences and codes between the runs keep their
// places. Written whole or a byte at a time, both sides end up the same.
TEST_F(OutputChannel, TextWrittenWholeOrByteByByteEndsTheSame) {
  const std::string text =
      "plain \x1b[1;33mbright\x1b[0m\r\n"
      "\x16\x01\x1e"
      "avatar \x19-\x05 \x16\x08\x05\x0a"
      "at 10,5 "
      "`A31:code`X3:`E:\x0b[1F]colour\x06"
      "A "
      "tab\tbs\x08\x07"
      "bell \x1b[2Cgap\x1b[s\x1b[1;1Htop\x1b[u end\r\n"
      "``quoted `Z bad code\x0c"
      "after clear\x16\x19\x02"
      "ab\x03 pattern";
  for (bool abortKeys : {false, true}) {
    const Written whole = WriteInSession(text, true, abortKeys);
    const Written single = WriteInSession(text, false, abortKeys);
    EXPECT_EQ(whole.sent, single.sent) << abortKeys;
    EXPECT_TRUE(whole.screen == single.screen) << abortKeys;
    EXPECT_NE(whole.sent.find("bright"), std::string::npos);
  }
}

// The same for what the whole-piece paths take at once: glyph runs that
// wrap at the window's edge and scroll it, ANSI sequences the byte-by-byte
// reading ends early or restarts, AVATAR repeats across a row end and of
// bytes the console acts on, whole AVATAR commands back to back.
TEST_F(OutputChannel, PiecesTakenAtOnceEndAsByteByByte) {
  const std::string row = [] {
    std::string r;
    for (int i = 0; i < 97; ++i) r += static_cast<char>(i % 3 == 0 ? '\xB1' : 'a' + i % 26);
    return r;
  }();
  std::string params = "\x1b[";
  for (int i = 0; i < 120; ++i) params += std::to_string(30 + i % 8) + ";";
  params += "44mP";
  // Empty parameters up to the table's end, at it and past it, each sequence
  // at the start of a piece of its own.
  std::string empties;
  for (size_t n = 98; n <= 101; ++n) {
    const std::string chunk = "\x1b[" + std::string(n, ';') + "5mE";
    empties += chunk + std::string(kTextBufferSize - chunk.size(), 'x');
  }
  struct Case {
    const char* what;
    std::string text;
    Window window;
  };
  const Case cases[] = {
      {"runs past the right edge", row + "\x1b[31m" + row + row + row, {}},
      {"runs in a narrow window that scrolls", row + "\x1b[1;32m" + row + "\r\n" + row + row + row, {11, 3, 50, 9}},
      {"sequences ended early or restarted",
       "\x1b[300mA\x1b[1\x1b[32mB\x1b"
       "C\x1b"
       "5D\x1b[;;5HE\x1b[[33mF\x1b[12;70HG" +
           params + "\x1b[0m",
       {}},
      {"empty parameters", empties + "\x1b[0m", {}},
      {"repeats across the row end and of controls",
       "\x16\x08\x01\x4e\x19\xdb\x0a\x19\x0a\x03\x19\x07\x02\x19\x08\x04\x19\x0d\x01\x19\x00\x02z\x19 \xff",
       {5, 2, 40, 12}},
      {"whole commands back to back",
       "\x16\x01\x1f"
       "ab\x16\x08\x03\x05\x16\x07\x0c\x16\x02"
       "cd\x16\x0d\x4e*\x02\x03"
       "\x16\x19\x03xyz\x02\x16\x0a\x01\x01\x01\x05\x50\x16\x09ins\x16\x0e\x16\x0b\x02\x01\x01\x04\x50"
       "\x16\x0c\x1b\x02\x03\x16\x03\x16\x04\x16\x05\x16\x06\x16\x10q\x16\x19\xfflong",
       {}},
  };
  for (const Case& c : cases) {
    for (bool abortKeys : {false, true}) {
      const Written whole = WriteInSession(c.text, true, abortKeys, c.window);
      const Written single = WriteInSession(c.text, false, abortKeys, c.window);
      EXPECT_EQ(whole.sent, single.sent) << c.what << " " << abortKeys;
      EXPECT_TRUE(whole.screen == single.screen) << c.what << " " << abortKeys;
    }
  }
}

TEST_F(OutputChannel, BeforeBindingTextGoesToTheLocalConsoleOnly) {
  RestoreConsoleStreams();
  WriteLine("early");
  EXPECT_EQ(TakeSent(), "");
  EXPECT_EQ(ScreenRow(1).substr(0, 5), "early");
}

}  // namespace
