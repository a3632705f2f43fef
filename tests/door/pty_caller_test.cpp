// A caller on a pseudo-terminal, as an SSH login or a host that runs its
// doors on one starts the door: the terminal is the door's controlling
// terminal and its standard input, output and error, and no drop file says
// who the caller is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "support/caller_line.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace {

using Clock = std::chrono::steady_clock;

struct PtyDoor {
  pid_t pid = -1;
  int slave = -1;  // kept open by the test, to read the terminal's settings
  termios before{};
  Caller caller{-1, {}};
};

// The door in dir, on a fresh pseudo-terminal in its ordinary (cooked) mode.
PtyDoor StartOnPty(const std::string& dir, std::vector<std::string> args, std::vector<std::string> env = {}) {
  PtyDoor d;
  int master = -1;
  EXPECT_EQ(openpty(&master, &d.slave, nullptr, nullptr, nullptr), 0);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(d.slave, F_SETFD, FD_CLOEXEC);
  EXPECT_EQ(tcgetattr(d.slave, &d.before), 0);
  args.insert(args.begin(), dir + "quipwall");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // "SSH_TTY=PTS" names the terminal the door is on.
  for (std::string& e : env)
    if (e == "SSH_TTY=PTS") e = std::string("SSH_TTY=") + ptsname(master);
  env.insert(env.end(), {"TERM=xterm-256color", "PATH=/usr/bin:/bin"});
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  d.pid = fork();
  if (d.pid == 0) {
    setsid();
    ioctl(d.slave, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) dup2(d.slave, fd);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  d.caller.fd = master;
  return d;
}

// Waits for the door's end, reading what it sends meanwhile; killed (and
// reported as such) when it has not ended within timeoutMs.
int WaitEnd(PtyDoor& d, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  while (waitpid(d.pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(d.pid, SIGKILL);
      waitpid(d.pid, &status, 0);
      ADD_FAILURE() << "the door did not end";
      return -1;
    }
    d.caller.ReadSome(20);
  }
  return status;
}

void ExpectSameSettings(const termios& before, const termios& after) {
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc), 0);
}

void ExpectRaw(int slave) {
  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << "line editing, echo or signal keys left on";
  EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON), 0u) << "CR or LF mapped, or flow control keys";
  EXPECT_EQ(t.c_oflag & OPOST, 0u) << "output mapped";
}

// Typed one key at a time, as a person does: the next once the door has
// drawn the last.
void TypeSlowly(Caller& caller, const std::string& keys) {
  for (char k : keys) {
    const size_t before = caller.received.size();
    caller.Type(std::string(1, k));
    EXPECT_TRUE(caller.WaitForNew(before, std::string(1, k), kSafetyNetMs)) << "no echo of " << k;
  }
}

// The line entry has begun once the author is drawn on the bottom row: the
// separator behind the name, then the typing colour.
const std::string kEntryBegun = " \xE8 \x1b[1;37m";

enum class WayOut { Quit, StoredLine, HangUp, Terminate, FatalSignal, RunTimeError };

// However the door ends, the terminal is left as the login had it; while it
// runs, keys reach it one by one, unechoed and unmapped.
TEST(PtyCaller, TheTerminalIsRawWhileTheDoorRunsAndAsItWasAfterEveryWayOut) {
  struct Case {
    const char* what;
    WayOut way;
  };
  const Case cases[] = {
      {"the caller quits", WayOut::Quit},
      {"the caller stores a line, typed key by key", WayOut::StoredLine},
      {"the session hangs up (SIGHUP)", WayOut::HangUp},
      {"the door is told to end (SIGTERM)", WayOut::Terminate},
      {"the door crashes (SIGSEGV)", WayOut::FatalSignal},
      {"a run-time error", WayOut::RunTimeError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = MakeDoorDir(QUIPWALL_BIN);
    // A number past 255 in the settings is a run-time error as soon as the
    // door reads them, with the link already up.
    if (c.way == WayOut::RunTimeError) WriteFile(dir + "QUIPWALL.CFG", "1\r\n256\r\n");
    PtyDoor d = StartOnPty(dir, {"--stdio", "--home", dir});
    if (c.way == WayOut::RunTimeError) {
      const int status = WaitEnd(d, kSafetyNetMs);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 201) << status;
    } else {
      ASSERT_TRUE(d.caller.WaitFor("QUiT", kSafetyNetMs)) << ReadFile(dir + "VESK.LOG");
      ExpectRaw(d.slave);
      int status = -1;
      switch (c.way) {
        case WayOut::Quit:
          d.caller.Type("\r");
          status = WaitEnd(d, kSafetyNetMs);
          EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
          break;
        case WayOut::StoredLine: {
          d.caller.ChooseHandle();
          ASSERT_TRUE(d.caller.WaitFor(kEntryBegun, kSafetyNetMs)) << d.caller.received;
          d.caller.received.clear();
          TypeSlowly(d.caller, "Hi there");
          // Nothing the terminal itself would have echoed: the door's
          // flashes draw each key, the line discipline draws none.
          d.caller.Type("\r");
          status = WaitEnd(d, kSafetyNetMs);
          EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
          EXPECT_NE(ReadFile(dir + "VESK.LOG").find(" RA01 \xEDQUiPWALLER\xED Guest wrote: Hi there\r\n"),
                    std::string::npos)
              << ReadFile(dir + "VESK.LOG");
          break;
        }
        case WayOut::HangUp:
          kill(d.pid, SIGHUP);
          status = WaitEnd(d, kSafetyNetMs);
          EXPECT_TRUE(WIFEXITED(status)) << status;
          EXPECT_NE(ReadFile(dir + "VESK.LOG").find("Carrier lost."), std::string::npos);
          break;
        case WayOut::Terminate:
          kill(d.pid, SIGTERM);
          status = WaitEnd(d, kSafetyNetMs);
          EXPECT_TRUE(WIFEXITED(status)) << status;
          break;
        case WayOut::FatalSignal:
          kill(d.pid, SIGSEGV);
          status = WaitEnd(d, kSafetyNetMs);
          EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
          break;
        case WayOut::RunTimeError: break;
      }
    }
    termios after{};
    ASSERT_EQ(tcgetattr(d.slave, &after), 0);
    ExpectSameSettings(d.before, after);
    close(d.slave);
    close(d.caller.fd);
  }
}

// The charset probe's question and its answer pass a raw terminal as they
// pass a socket: a UTF-8 terminal gets the wall in UTF-8.
TEST(PtyCaller, TheCharsetProbeIsAnswered) {
  const std::string dir = MakeDoorDir(QUIPWALL_BIN);
  PtyDoor d = StartOnPty(dir, {"--stdio", "--home", dir, "--charset", "auto"});
  ASSERT_TRUE(d.caller.WaitFor("\x1b[6n", kSafetyNetMs));
  d.caller.Type("\x1b[24;2R");
  ASSERT_TRUE(d.caller.WaitFor("QUiT", kSafetyNetMs));
  d.caller.ChooseHandle();
  ASSERT_TRUE(d.caller.WaitFor(" \xCE\xA6 \x1b[1;37m", kSafetyNetMs));
  // The separator behind the author: U+03A6 in UTF-8, E8h on a PC.
  EXPECT_NE(d.caller.received.find("\xCE\xA6"), std::string::npos);
  EXPECT_EQ(d.caller.received.find("\xE8"), std::string::npos);
  // The answer was no key: nothing of it reached the wall's line.
  TypeSlowly(d.caller, "ok");
  d.caller.Type("\r");
  const int status = WaitEnd(d, kSafetyNetMs);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(ReadFile(dir + "VESK.LOG").find("Guest wrote: ok\r\n"), std::string::npos) << ReadFile(dir + "VESK.LOG");
  close(d.slave);
  close(d.caller.fd);
}

// An SSH login with no drop file: the caller is named by --caller (Guest
// without it), on the wall and in the log, and the start line says where the
// caller came from.
TEST(PtyCaller, TheCallerIsNamedOnTheCommandLineAndTheLogSaysFromWhere) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* name;  // as the wall and the log show it
    const char* startLine;
  };
  const Case cases[] = {
      {"--caller with an SSH client",
       {"--caller", "Ada Lovelace"},
       {"SSH_CLIENT=203.0.113.7 50022 22", "SSH_TTY=PTS"},
       "Ada Lovelace",
       "Session for Ada Lovelace on node 1 from 203.0.113.7\r\n"},
      {"no --caller, an IPv6 client without a terminal of its own",
       {},
       {"SSH_CLIENT=2001:db8::5 50022 22"},
       "Guest",
       "Session for Guest on node 1 from 2001:db8::5\r\n"},
      {"--caller in UTF-8, no SSH", {"--caller=Zo\xC3\xAB"}, {}, "Zo\x89", "Session for Zo\x89 on node 1\r\n"},
      {"an SSH_CLIENT that is no address",
       {"--caller", "Bob"},
       {"SSH_CLIENT=$(reboot) 1 2"},
       "Bob",
       "Session for Bob on node 1\r\n"},
      // The sysop's own SSH login, inherited by a host that runs the door on
      // a terminal of its own.
      {"the SSH session of whoever started the host",
       {"--caller", "Bob"},
       {"SSH_CLIENT=198.51.100.1 50022 22", "SSH_TTY=/dev/null"},
       "Bob",
       "Session for Bob on node 1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = MakeDoorDir(QUIPWALL_BIN);
    std::vector<std::string> args{"--stdio", "--home", dir};
    args.insert(args.end(), c.args.begin(), c.args.end());
    PtyDoor d = StartOnPty(dir, args, c.env);
    ASSERT_TRUE(d.caller.WaitFor("QUiT", kSafetyNetMs)) << ReadFile(dir + "VESK.LOG");
    // NAME puts the caller's name on the wall.
    d.caller.MoveRight("HANDLE");
    d.caller.MoveRight("NAME");
    d.caller.Type("\r");
    ASSERT_TRUE(d.caller.WaitFor(kEntryBegun, kSafetyNetMs)) << d.caller.received;
    TypeSlowly(d.caller, "hello");
    d.caller.Type("\r");
    const int status = WaitEnd(d, kSafetyNetMs);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string log = ReadFile(dir + "VESK.LOG");
    EXPECT_NE(log.find(std::string(" RA01 ") + c.startLine), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(c.name) + " wrote: hello\r\n"), std::string::npos) << log;
    EXPECT_NE(ReadFile(dir + "QUIPWALL.DAT").find(std::string(c.name) + " \xE8 "), std::string::npos);
    close(d.slave);
    close(d.caller.fd);
  }
}

}  // namespace
