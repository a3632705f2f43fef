/*
 * Checks what a session leaves behind: formatted dates, log lines and the log's name, and the exit
 * record written back to disk. Tests place values in the host's raw records, call the kit, and
 * read the resulting files. Cases that end the process or limit its file size run in a child,
 * which hands its results to the parent through files in the test directory. The clock is set by
 * hand wherever a time is written, so that lines can be compared whole.
 */
#include "kit/session/session_end.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kit/link/session_info.h"
#include "kit/output/kit_log.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/halt.h"
#include "platform/hostfs.h"
#include "platform/screen_dump.h"
#include "support/memory_link.h"
#include "support/test_env.h"

namespace {

// Input is month-day-year, of which the first eight characters count. Each expected result is nine
// characters wide, the error text included, so columns stay aligned. A month outside 1-12 or a day
// such as 32 is refused.
TEST(FormatDate, Styles) {
  StartTestSession();
  struct Case {
    const char* date;
    int style;
    const char* result;
  };
  const Case cases[] = {
      {"12-21-93", 1, "21-12-93 "}, {"12-21-93", 2, "12-21-93 "},          {"12-21-93", 3, "93-12-21 "},
      {"12-21-93", 4, "21-Dec-93"}, {"12-21-93", 9, "21-Dec-93"},          {"01-05-00", 4, "05-Jan-00"},
      {"13-01-94", 1, "Invalid  "}, {"00-10-94", 2, "Invalid  "},          {"02-32-94", 2, "Invalid  "},
      {"xx-01-94", 1, "Invalid  "}, {"12-21-93 and more", 2, "12-21-93 "},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDate(c.date, c.style), c.result) << c.date << " " << c.style;
  // Style 0 defers to the style held in the exit record, here 3 for year first.
  ThisHost().exitInfo[exitinfo::kDateStyle] = 3;
  EXPECT_EQ(FormatDate("12-21-93", 0), "93-12-21 ");
}

TEST(DoorLog, LineStylesAndTheNodeInTheName) {
  TestEnv env = StartTestSession();
  ClockUseManual((10 * 3600 + 55 * 60 + 2) * 1000ULL, 2026, 12, 21);
  SetRecString(ThisHost().hostConfig, kHostConfigSize, hostconfig::kLogFileName, 60, env.dir + "ra*n.log");
  struct Case {
    uint8_t style, node;
    const char* line;
  };
  // Style 0 carries the date and the node with at least two digits, so 1 gives RA01 and 123 gives
  // RA123. Style 1 has the time alone.
  const Case cases[] = {
      {0, 1, "> 21-Dec 10:55:02 RA01 Carrier lost."},
      {0, 12, "> 21-Dec 10:55:02 RA12 Carrier lost."},
      {0, 123, "> 21-Dec 10:55:02 RA123 Carrier lost."},
      {1, 3, "> 10:55:02  Carrier lost."},
  };
  for (const Case& c : cases) {
    ThisHost().hostConfig[hostconfig::kLogStyle] = c.style;
    ThisHost().info.NodeNumber = c.node;
    EXPECT_EQ(LogLine("Carrier lost."), c.line);
  }
  // In the file name the node is not padded: 3 gives RA3, unlike the two digits in a style 0 line.
  ThisHost().info.NodeNumber = 3;
  // Upper-cased, *N replaced; the directories are still found whatever their case.
  EXPECT_EQ(LogFileName().substr(LogFileName().size() - 8), "/RA3.LOG");
  EXPECT_EQ(HostNativePath(LogFileName()), env.dir + "RA3.LOG");
  DoorLog("one");
  DoorLog("two");
  EXPECT_EQ(ReadFile(env.dir + "RA3.LOG"), "> 10:55:02  one\r\n> 10:55:02  two\r\n");
  // Control bytes never reach the log: each line stays one line of text.
  DoorLog(
      std::string("a\r\nb\x1b[2J\x00"
                  "c\x07",
                  11));
  // The two lines before take 17 bytes each, hence 34. The message's length is passed as 11
  // because it holds a NUL, and its literal is split because \x00c would read as one escape.
  EXPECT_EQ(ReadFile(env.dir + "RA3.LOG").substr(34), "> 10:55:02  a??b?[2J?c?\r\n");
  SetRecString(ThisHost().hostConfig, kHostConfigSize, hostconfig::kLogFileName, 60, env.dir + "no/such/dir/x.log");
  DoorLog("lost quietly");  // no crash, nothing shown
}

// A disk that fills in the middle of a line: the log keeps whole lines only,
// and the next line is not glued to a fragment.
TEST(DoorLog, ALineCutShortIsTakenBackWhole) {
  TestEnv env = StartTestSession();
  ClockUseManual((10 * 3600 + 55 * 60 + 2) * 1000ULL);
  ThisHost().hostConfig[hostconfig::kLogStyle] = 1;
  const std::string log = env.dir + "VESK.LOG";
  SetRecString(ThisHost().hostConfig, kHostConfigSize, hostconfig::kLogFileName, 60, log);
  DoorLog("before");
  const std::string before = ReadFile(log);
  ASSERT_EQ(before, "> 10:55:02  before\r\n");
  // Only 30 more bytes fit: the write of the next line comes out short.
  const pid_t pid = fork();
  // The limit is set in a child because an unprivileged process cannot raise a lowered hard limit,
  // and the parent still has to write to the log.
  if (pid == 0) {
    // Writing past the limit raises SIGXFSZ, which ends a process by default. Ignored, it turns
    // into a failed write that DoorLog can handle.
    signal(SIGXFSZ, SIG_IGN);
    // The limit is on the size of the whole file: 20 bytes present plus 30 makes 50, while the
    // next line needs 114 more.
    const rlim_t room = before.size() + 30;
    rlimit limit{room, room};
    setrlimit(RLIMIT_FSIZE, &limit);
    DoorLog(std::string(100, 'x'));
    // _exit skips the exit handlers and buffered output the child inherited from the test run.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(log), before);
  DoorLog("after");
  EXPECT_EQ(ReadFile(log), before + "> 10:55:02  after\r\n");
}

// File and memory start with the same record bytes, so a difference after the write-back comes
// from the write itself. The file is ten bytes longer than the record, to show that the tail
// survives.
class WriteBack : public ::testing::Test {
 protected:
  TestEnv env;
  std::string original;
  void SetUp() override {
    env = StartTestSession();
    ClockUseManual((9 * 3600 + 7 * 60) * 1000ULL);
    original.resize(kExitInfoSize + 10);
    // As 7 is odd, the pattern runs through all 256 byte values before repeating, so a shifted or
    // cleared byte shows up.
    for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>(i * 7 + 3);
    WriteFile(env.dir + "EXITINFO.BBS", original);
    ThisHost().info.ExitInfoPath = env.dir + "EXITINFO.BBS";
    for (size_t i = 0; i < kExitInfoSize; ++i) ThisHost().exitInfo[i] = static_cast<uint8_t>(original[i]);
    ThisHost().info.ExitInfoRead = true;
  }
};

TEST_F(WriteBack, OnlyTheChangedFieldsDifferAndExtraBytesStay) {
  SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 0);
  SetRecWord(ThisHost().exitInfo, 691, 0);
  WriteExitInfo();
  const std::string now = ReadFile(env.dir + "EXITINFO.BBS");
  ASSERT_EQ(now.size(), original.size());
  for (size_t i = 0; i < now.size(); ++i) {
    const bool changed = (i >= exitinfo::kMinutesLeft && i < exitinfo::kMinutesLeft + 2) || i == 691 || i == 692 ||
                         (i >= exitinfo::kWrittenTime && i < exitinfo::kWrittenTime + 6);
    if (!changed) { EXPECT_EQ(now[i], original[i]) << "offset " << i; }
  }
  // Record strings begin with a length byte, which makes six bytes for a time. The literal is
  // split so that the digits are not taken into the hex escape.
  EXPECT_EQ(now.substr(exitinfo::kWrittenTime, 6),
            "\x05"
            "09:07");
  EXPECT_EQ(now.substr(exitinfo::kMinutesLeft, 2), std::string(2, '\0'));
  EXPECT_TRUE(ThisHost().info.ExitInfoWritten);
}

TEST_F(WriteBack, ARecordThatCannotBeOpenedEndsWithTheMessage) {
  ThisHost().info.ExitInfoPath = env.dir + "gone/EXITINFO.BBS";
  const std::string dump = env.dir + "screen.bin";
  // The statement runs in a child process, so a teardown step dumps its final screen to a file for
  // the parent.
  EXPECT_EXIT(
      {
        ScreenDumpSetPath(dump);
        AddPlatformTeardown(TeardownStep{nullptr, [](void*) { ScreenDumpNow(); }});
        ConsoleClearWindow(7);
        WriteExitInfo();
      },
      ::testing::ExitedWithCode(0), "");
  const std::string screen = ReadFile(dump);
  // 25 rows of 80 cells, each a character byte and an attribute byte, make 4000. row skips the
  // attributes by stepping two bytes at a time.
  ASSERT_EQ(screen.size(), 4000u);
  auto row = [&screen](int r) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += screen[static_cast<size_t>((r * 80 + c) * 2)];
    return s;
  };
  const std::string first = "Error while opening: " + ThisHost().info.ExitInfoPath + " (Write)";
  EXPECT_EQ(row(0).substr(0, first.size()), first);
  EXPECT_EQ(row(1).substr(0, 36), "Please check this out and run again.");
}

// A remote caller: the link is closed by then, and the messages still go
// through the text channel, whose session checks must neither log a carrier
// loss nor end the program before the second line and the bells.
// Given the file to write to as its user pointer.
void NoteBells(void* path) { WriteFile(*static_cast<const std::string*>(path), std::to_string(LocalScreen.bells)); }

TEST_F(WriteBack, ARemoteSessionShowsTheWholeMessageAndLogsNoCarrierLoss) {
  ThisHost().info.ExitInfoPath = env.dir + "gone/EXITINFO.BBS";
  const std::string dump = env.dir + "screen.bin";
  // The teardown step keeps this string's address, and exiting does not unwind the stack, so it is
  // still alive when NoteBells runs.
  std::string bellsPath = env.dir + "bells.txt";
  EXPECT_EXIT(
      {
        UseMemoryLink();
        ScreenDumpSetPath(dump);
        AddPlatformTeardown(TeardownStep{nullptr, [](void*) { ScreenDumpNow(); }});
        AddPlatformTeardown(TeardownStep{&bellsPath, NoteBells});
        ConsoleClearWindow(7);
        LocalScreen.bells = 0;
        Halt(0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string screen = ReadFile(dump);
  ASSERT_EQ(screen.size(), 4000u);
  // The characters are joined into one string and searched, so the messages may stand on any row.
  const std::string all = [&screen] {
    std::string s;
    for (size_t i = 0; i < screen.size(); i += 2) s += screen[i];
    return s;
  }();
  EXPECT_NE(all.find("Error while opening: " + ThisHost().info.ExitInfoPath + " (Write)"), std::string::npos);
  EXPECT_NE(all.find("Please check this out and run again."), std::string::npos);
  EXPECT_EQ(ReadFile(bellsPath), "3");
  EXPECT_EQ(ReadFile(env.dir + "VESK.LOG").find("Carrier lost."), std::string::npos);
}

}  // namespace
