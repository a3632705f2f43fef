// What a door's start brings into the process: the sysop's console view
// loads its terminal library only when there is a terminal to show it on,
// and the program carries its C++ runtime itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/caller_line.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace {

// The shared libraries mapped into the running program.
std::string MappedFiles(int pid) { return ReadFile("/proc/" + std::to_string(pid) + "/maps"); }

struct Library {
  const char* name;
  bool withoutConsole;  // mapped when the door has no local console
  bool withConsole;     // mapped once the console view is up
};

// The sanitizers' runtime needs the shared C++ runtime.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSharedCxxRuntime = true;
#else
constexpr bool kSharedCxxRuntime = false;
#endif

constexpr Library kLibraries[] = {
    {"libncursesw.so", false, true},
    {"libtinfo.so", false, true},
    {"libstdc++.so", kSharedCxxRuntime, kSharedCxxRuntime},
    {"libc.so", true, true},
};

void ExpectLibraries(const std::string& maps, bool console) {
  for (const Library& lib : kLibraries) {
    SCOPED_TRACE(lib.name);
    const bool want = console ? lib.withConsole : lib.withoutConsole;
    EXPECT_EQ(maps.find(lib.name) != std::string::npos, want) << maps;
  }
}

// A caller on the socket, the door's standard input and output no terminal
// (or, with `sysopPty`, the sysop's terminal): the libraries mapped once the
// wall is drawn for the caller.
void CheckStart(bool sysopPty) {
  const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, RemoteCallerSettings());
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  int master = -1, slave = -1;
  ProgramFds fds;
  fds.pass = sv[1];
  if (sysopPty) {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    fds.in = slave;
    fds.out = slave;
    // The view needs a terminal type it knows.
    setenv("TERM", "xterm", 1);
  }
  RunningProgram door = StartProgramOn(dir + "quipwall", dir, {"1", "--socket", "3"}, fds);
  close(sv[1]);
  if (slave >= 0) close(slave);
  Caller caller{sv[0], {}};
  Caller sysop{master, {}};
  bool drawn = false;
  for (int i = 0; i < 250 && !drawn; ++i) {
    drawn = caller.WaitFor("QUiT", 20);
    if (master >= 0) sysop.ReadSome(0);  // the view's screen must not fill the terminal
  }
  ASSERT_TRUE(drawn) << ReadFile(dir + "QUIPWALL.LOG");
  // The view comes up with the first screen it shows on the sysop's
  // terminal, curses' own output, which is given time to arrive.
  if (sysopPty) {
    for (int i = 0; i < 250 && MappedFiles(door.pid).find("libncursesw.so") == std::string::npos; ++i)
      sysop.ReadSome(20);
    EXPECT_NE(sysop.received.find('\x1b'), std::string::npos) << "nothing drawn on the sysop's terminal";
  }
  ExpectLibraries(MappedFiles(door.pid), sysopPty);
  close(caller.fd);
  FinishProgram(door, kSafetyNetMs);
  if (master >= 0) close(master);
}

TEST(StartCost, WithoutALocalConsoleNoTerminalLibraryIsLoaded) { CheckStart(false); }

TEST(StartCost, TheSysopsTerminalLoadsItWithTheView) { CheckStart(true); }

}  // namespace
