// A caller on the door's standard input and output, as inetd, xinetd and
// systemd's Accept=yes start a program: no key of the caller's is taken for
// the sysop's, and nothing of the sysop's screen goes down the line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "support/caller_line.h"
#include "support/process_wait.h"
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
    ASSERT_TRUE(caller.WaitFor("QUiT", kSafetyNetMs));
    // Alt-H on the sysop's keyboard hangs up; from the caller the same bytes
    // are only a key the wall does not use.
    caller.Type(std::string("\0\x23", 2));
    // Enter on its own, once the door has taken those bytes.
    EXPECT_TRUE(WaitUntilPeerHasRead(caller.fd, kSafetyNetMs));
    caller.Type("\r");  // QUIT
    EXPECT_TRUE(caller.WaitForClose(kSafetyNetMs));
    EXPECT_EQ(FinishProgram(door, kSafetyNetMs).exitCode, 0);
    const std::string log = ReadFile(dir + (c.door32 ? "VESK.LOG" : "QUIPWALL.LOG"));
    EXPECT_EQ(log.find("Carrier lost."), std::string::npos) << log;
    close(sv[0]);
  }
}

// The door on the terminal it runs on, as an SSH ForceCommand starts it:
// that terminal is its controlling terminal and its standard input, output
// and error. With the caller's link on that same terminal, whatever the
// sysop's keyboard or screen would be there is the caller's: Alt-J (ESC j,
// ESC J, NUL 24h), Alt-H and Alt-L from the caller run nothing of the
// sysop's, and no full-screen set-up goes down the line.
TEST(CallerOnTheDoorsOwnTerminal, GetsNoSysopKeysAndNoSysopScreen) {
  struct Case {
    const char* name;
    std::vector<std::string> link;  // "PTS" stands for the terminal's own name
    bool raw;                       // the host sets the terminal up (the door does so for a device)
    const char* door32 = nullptr;   // line 2 of a DOOR32.SYS (comm type 1) in place of the options
  };
  const Case cases[] = {
      {"--device /dev/tty", {"--device", "/dev/tty"}, false},
      {"--device naming the terminal", {"--device", "PTS"}, false},
      {"--device /dev/stdin", {"--device", "/dev/stdin"}, false},
      {"--stdio on the terminal", {"--stdio"}, true},
      {"DOOR32.SYS naming /dev/tty", {}, false, "/dev/tty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir =
        c.door32 ? MakeDoorDir(QUIPWALL_BIN) : MakeNodeDir(QUIPWALL_BIN, true, RemoteCallerSettings());
    if (c.door32)
      WriteFile(dir + "DOOR32.SYS", std::string("1\r\n") + c.door32 +
                                        "\r\n38400\r\nBBS\r\n1\r\nAda Lovelace\r\nAda\r\n10\r\n30\r\n1\r\n1\r\n");
    const std::string marker = dir + "SHELL-RAN";
    const std::string shell = dir + "shell.sh";
    WriteFile(shell, "#!/bin/sh\necho ran > '" + marker + "'\n");
    chmod(shell.c_str(), 0755);
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    if (c.raw) {
      termios mode{};
      tcgetattr(slave, &mode);
      cfmakeraw(&mode);
      tcsetattr(slave, TCSANOW, &mode);
    }
    std::vector<std::string> args{dir + "quipwall"};
    if (!c.door32) args.push_back("1");
    for (const std::string& a : c.link) args.push_back(a == "PTS" ? name : a);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string envShell = "SHELL=" + shell, envComspec = "COMSPEC=" + shell;
    std::string envTerm = "TERM=xterm-256color", envPath = "PATH=/usr/bin:/bin";
    char* envp[] = {envShell.data(), envComspec.data(), envTerm.data(), envPath.data(), nullptr};
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
      if (slave > 2) close(slave);
      if (chdir(dir.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp);
      _exit(127);
    }
    close(slave);
    Caller caller{master, {}};
    ASSERT_TRUE(caller.WaitFor("QUiT", kSafetyNetMs)) << ReadFile(dir + "QUIPWALL.LOG");
    for (const std::string& keys : {std::string("\x1bj"), std::string("\x1bJ"), std::string("\0\x24", 2),
                                    std::string("\x1bh"), std::string("\x1bl")}) {
      // Each on its own, as typed: the next once the door has read the last.
      caller.Type(keys);
      EXPECT_TRUE(WaitUntilTerminalInputRead(name, kSafetyNetMs));
      caller.ReadSome(0);
    }
    caller.Type("\r");  // QUIT
    const bool closed = caller.WaitForClose(kSafetyNetMs);
    int status = -1;
    if (!closed) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the caller's keys ran the sysop's shell";
    const std::string log = ReadFile(dir + (c.door32 ? "VESK.LOG" : "QUIPWALL.LOG"));
    EXPECT_EQ(log.find("Carrier lost."), std::string::npos) << log;
    EXPECT_EQ(log.find("lockout"), std::string::npos) << log;
    close(master);
    // Neither the terminal's alternate screen nor the curses view's set-up.
    EXPECT_EQ(caller.received.find("\x1b[?1049h"), std::string::npos);
    EXPECT_EQ(caller.received.find("\x1b[?47h"), std::string::npos);
    EXPECT_EQ(caller.received.find("\x1b[?1h"), std::string::npos);
  }
}

// The door on the sysop's terminal, its caller on another one that a
// DOOR32.SYS names: the sysop's screen comes up on the door's own terminal
// once the drop file has shown it is not the caller's, its keyboard with
// it, and nothing of it goes down the caller's line.
TEST(CallerOnAnotherTerminal, TheSysopsScreenIsOnTheDoorsOwnTerminalOnly) {
  int callerMaster = -1, callerSlave = -1, sysopMaster = -1, sysopSlave = -1;
  char callerName[256] = {};
  ASSERT_EQ(openpty(&callerMaster, &callerSlave, callerName, nullptr, nullptr), 0);
  ASSERT_EQ(openpty(&sysopMaster, &sysopSlave, nullptr, nullptr, nullptr), 0);
  for (int fd : {callerMaster, callerSlave, sysopMaster}) fcntl(fd, F_SETFD, FD_CLOEXEC);
  const std::string dir = MakeDoorDir(QUIPWALL_BIN);
  WriteFile(dir + "DOOR32.SYS", std::string("1\r\n") + callerName +
                                    "\r\n38400\r\nBBS\r\n1\r\nAda Lovelace\r\nAda\r\n10\r\n30\r\n1\r\n1\r\n");
  std::string program = dir + "quipwall";
  char* argv[] = {program.data(), nullptr};
  std::string envTerm = "TERM=xterm-256color", envPath = "PATH=/usr/bin:/bin";
  char* envp[] = {envTerm.data(), envPath.data(), nullptr};
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    ioctl(sysopSlave, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) dup2(sysopSlave, fd);
    if (sysopSlave > 2) close(sysopSlave);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(argv[0], argv, envp);
    _exit(127);
  }
  close(sysopSlave);
  close(callerSlave);
  Caller caller{callerMaster, {}}, sysop{sysopMaster, {}};
  // Both terminals are read, so that neither fills up and holds the door.
  const auto readBoth = [&](const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool callerOpen = true, sysopOpen = true;
    while (!done() && (callerOpen || sysopOpen) && std::chrono::steady_clock::now() < deadline) {
      if (callerOpen) callerOpen = caller.ReadSome(20);
      if (sysopOpen) sysopOpen = sysop.ReadSome(20);
    }
    return done();
  };
  EXPECT_TRUE(readBoth([&] { return caller.received.find("QUiT") != std::string::npos; }, kSafetyNetMs))
      << ReadFile(dir + "VESK.LOG");
  // The sysop's keyboard works there: Enter on it chooses QUIT.
  sysop.Type("\r");
  bool closed = false;
  readBoth([&] { return closed = !caller.ReadSome(0); }, kSafetyNetMs);
  int status = -1;
  if (!closed) kill(pid, SIGKILL);
  // The sysop's terminal is read on until the door has ended, so that what
  // it still writes there cannot hold it up.
  bool ended = false;
  if (!readBoth([&] { return ended = ended || waitpid(pid, &status, WNOHANG) == pid; }, kSafetyNetMs)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(sysop.received.find("\x1b[?1049h"), std::string::npos) << sysop.received;
  for (const char* setUp : {"\x1b[?1049h", "\x1b[?47h", "\x1b[?1h"})
    EXPECT_EQ(caller.received.find(setUp), std::string::npos) << caller.received;
  close(callerMaster);
  close(sysopMaster);
}

}  // namespace
