#include "kit/output/output_channel.h"

#include <gtest/gtest.h>

#include "kit/output/display_file.h"
#include "kit/session/key_input.h"
#include "platform/console.h"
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
  const Case cases[] = {{0, false, 1}, {1, false, 1}, {127, false, 1}, {128, false, 2},
                        {200, false, 2}, {126, true, 2}, {300, false, 3}};
  for (const Case& c : cases) {
    LocalKeyQueue.clear();
    KeyboardReset();
    KeyboardPush("abcdefgh");
    const std::string text(c.length, 'x');
    if (c.line) {
      StdWriteLn(text);
    } else {
      StdWrite(text);
    }
    EXPECT_EQ(LocalKeyQueue.size(), c.pieces) << c.length;
    EXPECT_EQ(TakeSent(), text + (c.line ? "\r\n" : ""));
  }
}

TEST_F(OutputChannel, BothScreensGetTheText) {
  ConsoleGotoXY(1, 5);
  StdWriteLn("hello");
  EXPECT_EQ(TakeSent(), "hello\r\n");
  EXPECT_EQ(ScreenRow(5).substr(0, 5), "hello");
  EXPECT_EQ(ConsoleWhereY(), 6);
}

TEST_F(OutputChannel, CentringLooksAtEachPiece) {
  ConsoleGotoXY(30, 3);
  StdWrite("`C:" + std::string(90, 'y'));  // longer than a line: column 1
  EXPECT_EQ(CellChar(1, 3), 'y');
  ConsoleGotoXY(70, 7);
  StdWrite("`c:");  // nothing visible: the middle of the line
  EXPECT_EQ(ConsoleWhereX(), 41);
  ConsoleGotoXY(1, 9);
  StdWriteLn("`C:hello");  // five letters from column 39
  EXPECT_EQ(ScreenRow(9).substr(38, 5), "hello");
  // A piece of 128 bytes ends a write; the next piece is looked at on its own.
  ConsoleGotoXY(1, 11);
  StdWrite(std::string(128, '.') + "`C:ab");
  EXPECT_EQ(ScreenRow(12).substr(39, 2), "ab");
}

TEST_F(OutputChannel, AnAbortKeyStopsTheRestOfTheOutput) {
  AbortKeys = "Ss";
  KeyboardPush("s");
  StdWrite("abcdef");
  // The character being processed is still shown; the rest is dropped.
  EXPECT_EQ(TakeSent(), "a");
  EXPECT_EQ(AbortKeys[0], '\0');
  StdWrite("more");
  EXPECT_EQ(TakeSent(), "");
  // The key was put back for the display to read.
  EXPECT_EQ(DoorReadKey(), 's');
}

TEST_F(OutputChannel, OtherKeysPressedDuringAnAbortableOutputAreLost) {
  AbortKeys = "Ss";
  KeyboardPush("x");
  StdWrite("abc");
  EXPECT_EQ(TakeSent(), "abc");
  EXPECT_FALSE(DoorKeyPressed());
}

// The key check comes before every character, also in the middle of a piece:
// a key typed while a code of the piece waits stops the output one character
// later.
TEST_F(OutputChannel, AnAbortKeyTypedInTheMiddleOfAPieceIsSeenAtTheNextCharacter) {
  AbortKeys = "Ss";
  ScheduleKeys(100, "s");
  StdWrite("abc\x17" "defg");  // Ctrl-W waits a second
  EXPECT_EQ(TakeSent(), "abcd");
  EXPECT_EQ(AbortKeys[0], '\0');
  EXPECT_EQ(DoorReadKey(), 's');
}

// Plain text goes on in runs; sequences and codes between the runs keep their
// places. Written whole or a byte at a time, both sides end up the same.
TEST_F(OutputChannel, TextWrittenWholeOrByteByByteEndsTheSame) {
  const std::string text =
      "plain \x1b[1;33mbright\x1b[0m\r\n"
      "\x16\x01\x1e" "avatar \x19-\x05 \x16\x08\x05\x0a" "at 10,5 "
      "`A31:code`X3:`E:\x0b[1F]colour\x06" "A "
      "tab\tbs\x08\x07" "bell \x1b[2Cgap\x1b[s\x1b[1;1Htop\x1b[u end\r\n"
      "``quoted `Z bad code\x0c" "after clear\x16\x19\x02" "ab\x03 pattern";
  auto run = [&](bool whole, bool abortKeys) {
    StartTestSession();
    UseMemoryLink();
    TakeSent();
    AbortKeys = abortKeys ? "Ss" : "";
    if (whole) {
      StdWrite(text);
    } else {
      for (char c : text) StdWrite(std::string(1, c));
    }
    AbortKeys.clear();
    std::string screen;
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        screen += static_cast<char>(CellChar(col, row));
        screen += static_cast<char>(CellAttr(col, row));
      }
    return std::make_pair(TakeSent(), screen);
  };
  for (bool abortKeys : {false, true}) {
    const auto whole = run(true, abortKeys);
    const auto single = run(false, abortKeys);
    EXPECT_EQ(whole.first, single.first) << abortKeys;
    EXPECT_TRUE(whole.second == single.second) << abortKeys;
    EXPECT_NE(whole.first.find("bright"), std::string::npos);
  }
}

TEST_F(OutputChannel, BeforeBindingTextGoesToTheLocalConsoleOnly) {
  RestoreConsoleStreams();
  StdWriteLn("early");
  EXPECT_EQ(TakeSent(), "");
  EXPECT_EQ(ScreenRow(1).substr(0, 5), "early");
}

}  // namespace
