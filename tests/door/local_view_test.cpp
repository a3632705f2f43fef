// The sysop's local view when its terminal library cannot be loaded: the
// door serves its caller without one, and says why on the sysop's terminal
// and in its log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/curses_library.h"
#include "support/caller_line.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace {

TEST(LocalView, ALibraryThatIsNotThereIsNamedWithTheLoadersReason) {
  CursesLibrary curses;
  EXPECT_FALSE(curses.LoadFrom("libquip-no-such-curses.so.6"));
  EXPECT_EQ(curses.failure.rfind("cannot load libquip-no-such-curses.so.6: ", 0), 0u) << curses.failure;
  EXPECT_NE(curses.failure.find("libquip-no-such-curses.so.6: cannot open shared object file"), std::string::npos)
      << curses.failure;
  EXPECT_FALSE(curses.loaded);
  EXPECT_EQ(curses.newterm, nullptr);
}

TEST(LocalView, WithoutItsLibraryTheDoorSaysWhyOnTheSysopsTerminalAndInTheLog) {
  const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, RemoteCallerSettings());
  // A file the loader finds first under the library's name, and cannot load.
  const std::string libs = dir + "libs/";
  ASSERT_EQ(mkdir(libs.c_str(), 0755), 0);
  WriteFile(libs + "libncursesw.so.6", "");
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  ProgramFds fds;
  fds.pass = sv[1];
  fds.in = slave;
  fds.out = slave;
  setenv("TERM", "xterm", 1);
  setenv("LD_LIBRARY_PATH", libs.c_str(), 1);
  RunningProgram door = StartProgramOn(dir + "quipwall", dir, {"1", "--socket", "3"}, fds);
  unsetenv("LD_LIBRARY_PATH");
  close(sv[1]);
  close(slave);
  Caller caller{sv[0], {}};
  Caller sysop{master, {}};
  // The caller is served as ever.
  bool drawn = false;
  for (int i = 0; i < 250 && !drawn; ++i) {
    drawn = caller.WaitFor("QUiT", 20);
    sysop.ReadSome(0);
  }
  ASSERT_TRUE(drawn) << ReadFile(dir + "QUIPWALL.LOG");
  const std::string line = "Local view off: cannot load libncursesw.so.6: " + libs + "libncursesw.so.6: ";
  EXPECT_TRUE(sysop.WaitFor(line, kSafetyNetMs)) << sysop.received;
  close(caller.fd);
  FinishProgram(door, kSafetyNetMs);
  sysop.ReadSome(100);
  close(master);
  // Said once, and nothing of a view drawn after it.
  EXPECT_EQ(sysop.received.find(line), sysop.received.rfind(line)) << sysop.received;
  EXPECT_EQ(sysop.received.find('\x1b'), std::string::npos) << sysop.received;
  const std::string log = ReadFile(dir + "QUIPWALL.LOG");
  const size_t at = log.find(line);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
}

}  // namespace
