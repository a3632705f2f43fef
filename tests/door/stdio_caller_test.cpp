// A caller on the door's standard input and output, as inetd, xinetd and
// systemd's Accept=yes start a program: no key of the caller's is taken for
// the sysop's, and nothing of the sysop's screen goes down the line.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/caller_line.h"
#include "support/run_program.h"
#include "support/test_env.h"
#include "tools/node_files.h"

namespace {

TEST(CallerOnStandardIo, TheCallersKeysAreNeverTheSysops) {
  struct Case {
    const char* name;
    bool door32;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"a Remote Access node, --socket 0", false, {"1", "--socket", "0"}},
      {"a Remote Access node, --telnet 1", false, {"1", "--telnet", "1"}},
      {"DOOR32.SYS naming descriptor 0", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const nodefiles::Settings s = RemoteCallerSettings();
    const std::string dir = c.door32 ? MakeDoorDir(QUIPWALL_BIN) : MakeNodeDir(QUIPWALL_BIN, true, s);
    if (c.door32)
      WriteFile(dir + "DOOR32.SYS", "2\r\n0\r\n38400\r\nBBS\r\n1\r\nAda Lovelace\r\nAda\r\n10\r\n30\r\n1\r\n1\r\n");
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    RunningProgram door = StartProgram(dir + "quipwall", dir, c.args, sv[1], false, true);
    close(sv[1]);
    Caller caller{sv[0], {}};
    ASSERT_TRUE(caller.WaitFor("QUiT", 5000));
    // Alt-H on the sysop's keyboard hangs up; from the caller the same bytes
    // are only a key the wall does not use.
    caller.Type(std::string("\0\x23", 2));
    usleep(300 * 1000);
    caller.Type("\r");  // QUIT
    EXPECT_TRUE(caller.WaitForClose(5000));
    EXPECT_EQ(FinishProgram(door, 5000).exitCode, 0);
    const std::string log = ReadFile(dir + (c.door32 ? "VESK.LOG" : "QUIPWALL.LOG"));
    EXPECT_EQ(log.find("Carrier lost."), std::string::npos) << log;
    close(sv[0]);
  }
}

}  // namespace
