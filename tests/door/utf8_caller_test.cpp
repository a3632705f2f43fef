// A caller on a UTF-8 terminal, through the real door on a socket: the wall
// arrives as Unicode characters, what the caller types is stored in code
// page 437, and the wall file, the log and the sysop's screen stay code page
// 437.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/caller_line.h"
#include "support/run_program.h"
#include "support/test_env.h"
#include "tools/node_files.h"

namespace {

struct Case {
  const char* what;
  const char* charset;
  const char* answer;  // the terminal's answer to a cursor position request; null: none asked for
  bool utf8;
};

TEST(Utf8Caller, TheWallInUnicodeAndTheLineInCodePage437) {
  const Case cases[] = {
      {"utf8", "utf8", nullptr, true},
      {"auto, a UTF-8 terminal", "auto", "\x1b[24;2R", true},
      {"auto, a PC terminal", "auto", "\x1b[24;3R", false},
      {"cp437", "cp437", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const nodefiles::Settings s = RemoteCallerSettings();
    const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, s);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    RunningProgram door =
        StartProgram(dir + "quipwall", dir,
                     {"1", "--socket", "3", "--charset", c.charset, "--screen-dump", dir + "screen.bin"}, sv[1]);
    close(sv[1]);
    Caller caller{sv[0], {}};
    if (c.answer) {
      ASSERT_TRUE(caller.WaitFor("\x1b[6n", kSafetyNetMs));
      caller.Type(c.answer);
    }
    ASSERT_TRUE(caller.WaitFor("QUiT", kSafetyNetMs));
    caller.ChooseHandle();
    ASSERT_TRUE(WaitForDumpRow(dir + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
    // "café" typed on the caller's terminal.
    caller.Type(c.utf8 ? "caf\xC3\xA9\r" : "caf\x82\r");
    EXPECT_TRUE(caller.WaitForClose(kSafetyNetMs));
    // The separator behind the author: U+03A6 in UTF-8, E8h on a PC; and
    // the é just typed, drawn back.
    EXPECT_NE(caller.received.find(c.utf8 ? "\xCE\xA6" : "\xE8"), std::string::npos);
    EXPECT_EQ(caller.received.find(c.utf8 ? "\xE8" : "\xCE\xA6"), std::string::npos);
    EXPECT_EQ(caller.received.find(c.utf8 ? "\xC3\xA9" : "\x82") != std::string::npos, true);
    EXPECT_EQ(FinishProgram(door, kSafetyNetMs).exitCode, 0);
    EXPECT_NE(ReadFile(dir + "QUIPWALL.LOG").find("Ada Lovelace wrote: caf\x82\r\n"), std::string::npos);
    const std::string wall = ReadFile(dir + "QUIPWALL.DAT");
    EXPECT_NE(wall.find("Countess \xE8 \r\n"), std::string::npos);
    EXPECT_NE(wall.find("\x82"), std::string::npos);
    close(sv[0]);
  }
}

}  // namespace
