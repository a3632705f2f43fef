// The host's side of what it lends the door: the caller's connection and the
// door's standard input and output are open files the host keeps. However the
// door ends (and while a program it runs is going), their flags, owner and
// signal are as the host left them; a host that takes the caller back reads
// the connection as before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/hostfs.h"
#include "support/run_program.h"
#include "support/test_env.h"
#include "tools/node_files.h"

namespace {

using Clock = std::chrono::steady_clock;

struct FdState {
  int flags;
  f_owner_ex owner;
  int signal;
};

FdState StateOf(int fd) {
  FdState s{fcntl(fd, F_GETFL), {}, fcntl(fd, F_GETSIG)};
  fcntl(fd, F_GETOWN_EX, &s.owner);
  return s;
}

void ExpectSame(const FdState& before, int fd, const std::string& what) {
  const FdState now = StateOf(fd);
  EXPECT_EQ(now.flags, before.flags) << what << ": flags";
  EXPECT_EQ(now.flags & O_NONBLOCK, 0) << what;
  EXPECT_EQ(now.flags & O_ASYNC, 0) << what;
  EXPECT_EQ(now.owner.type, before.owner.type) << what << ": owner";
  EXPECT_EQ(now.owner.pid, before.owner.pid) << what << ": owner";
  EXPECT_EQ(now.signal, before.signal) << what << ": signal";
}

// Reads from fd until `text` has come (true), the time is up or the line ends.
bool WaitFor(int fd, std::string& received, const std::string& text, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (received.find(text) == std::string::npos && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);  // polled: it does not block
    if (n <= 0) break;
    received.append(buf, static_cast<size_t>(n));
  }
  return received.find(text) != std::string::npos;
}

bool WaitForFile(const std::string& path, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!HostExists(path) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return HostExists(path);
}

enum class End { Quit, HangUp, Terminate, RunTimeError, Kill, ProgramRun };

// A host that starts the door on a socket it keeps a copy of, with a pipe as
// the sysop's keyboard whose read end it keeps too.
TEST(HostDescriptors, TheSocketAndTheKeyboardComeBackAsLent) {
  struct Case {
    End end;
    const char* name;
  };
  const Case cases[] = {{End::Quit, "the caller quits"}, {End::HangUp, "the caller hangs up"},
                        {End::Terminate, "SIGTERM"},     {End::RunTimeError, "a run-time error"},
                        {End::Kill, "SIGKILL"},          {End::ProgramRun, "a program run from Alt-J"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, RemoteCallerSettings());
    if (c.end == End::RunTimeError) WriteFile(dir + "QUIPWALL.CFG", "1\r\n256\r\n");
    const std::string shell = dir + "shell.sh";
    WriteFile(shell,
              "#!/bin/sh\ntouch '" + dir + "shell.ran'\nwhile [ ! -e '" + dir + "shell.go' ]; do sleep 0.05; done\n");
    chmod(shell.c_str(), 0755);
    int sv[2], keys[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
    // What a host may have set on its connection: an owner and a signal of
    // its own (and no O_ASYNC, so they do nothing).
    f_owner_ex owner{F_OWNER_PID, getpid()};
    ASSERT_EQ(fcntl(sv[1], F_SETOWN_EX, &owner), 0);
    ASSERT_EQ(fcntl(sv[1], F_SETSIG, SIGUSR2), 0);
    const FdState socketBefore = StateOf(sv[1]);
    const FdState keysBefore = StateOf(keys[0]);
    setenv("COMSPEC", shell.c_str(), 1);
    RunningProgram door = StartProgramOn(dir + "quipwall", dir, {"1", "--socket", "3"}, ProgramFds{keys[0], -1, sv[1]});
    unsetenv("COMSPEC");
    std::string received;
    if (c.end != End::RunTimeError) { ASSERT_TRUE(WaitFor(sv[0], received, "QUiT", kSafetyNetMs)); }
    switch (c.end) {
      case End::Quit: ASSERT_EQ(write(sv[0], "\r", 1), 1); break;
      case End::HangUp:
        close(sv[0]);
        sv[0] = -1;
        break;
      case End::Terminate: kill(door.pid, SIGTERM); break;
      case End::Kill: kill(door.pid, SIGKILL); break;
      case End::ProgramRun:
        ASSERT_EQ(write(keys[1], "\0\x24", 2), 2);  // Alt-J
        ASSERT_TRUE(WaitForFile(dir + "shell.ran", kSafetyNetMs));
        ExpectSame(socketBefore, sv[1], "the connection while the program runs");
        ExpectSame(keysBefore, keys[0], "the keyboard while the program runs");
        received.clear();
        WriteFile(dir + "shell.go", "");
        // Back from the program, the door gives the caller the wall again.
        ASSERT_TRUE(WaitFor(sv[0], received, "QUiT", kSafetyNetMs));
        ASSERT_EQ(write(sv[0], "\r", 1), 1);
        break;
      case End::RunTimeError: break;
    }
    close(keys[1]);
    const ProgramRun run = FinishProgram(door, kSafetyNetMs);
    EXPECT_EQ(run.exitCode, c.end == End::Kill ? 128 + SIGKILL : c.end == End::RunTimeError ? 201 : 0);
    ExpectSame(socketBefore, sv[1], "the connection");
    ExpectSame(keysBefore, keys[0], "the keyboard");
    close(keys[0]);
    close(sv[1]);
    if (sv[0] >= 0) close(sv[0]);
  }
}

// A host that hands the caller over as the door's standard input and output.
TEST(HostDescriptors, StandardInputAndOutputComeBackAsLent) {
  const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, RemoteCallerSettings());
  int toDoor[2], fromDoor[2];
  ASSERT_EQ(pipe2(toDoor, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(fromDoor, O_CLOEXEC), 0);
  const FdState inBefore = StateOf(toDoor[0]);
  const FdState outBefore = StateOf(fromDoor[1]);
  RunningProgram door = StartProgramOn(dir + "quipwall", dir, {"1", "--stdio"}, ProgramFds{toDoor[0], fromDoor[1], -1});
  std::string received;
  ASSERT_TRUE(WaitFor(fromDoor[0], received, "QUiT", kSafetyNetMs));
  ASSERT_EQ(write(toDoor[1], "\r", 1), 1);
  const ProgramRun run = FinishProgram(door, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0);
  ExpectSame(inBefore, toDoor[0], "standard input");
  ExpectSame(outBefore, fromDoor[1], "standard output");
  for (int fd : {toDoor[0], toDoor[1], fromDoor[0], fromDoor[1]}) close(fd);
}

}  // namespace
