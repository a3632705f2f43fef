// A host that lends its doors no socket but listens on a loopback port for
// them: the door dials it (--connect HOST:PORT) and the caller is on that
// connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "support/caller_line.h"
#include "support/run_program.h"
#include "support/tcp_port.h"
#include "support/test_env.h"

namespace {

// A listening socket on the loopback address (IPv6 when v6 is set); -1 when
// the system has none.
int Listen(bool v6, int backlog, int& port) {
  const int s = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  sockaddr_storage at{};
  socklen_t len;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&at);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&at);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof *a;
  }
  if (bind(s, reinterpret_cast<sockaddr*>(&at), len) != 0 || listen(s, backlog) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&at), &len) != 0) {
    close(s);
    return -1;
  }
  port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&at)->sin6_port : reinterpret_cast<sockaddr_in*>(&at)->sin_port);
  return s;
}

int AcceptWithin(int listener, int timeoutMs) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

const char* const kGuest32 = "2\r\n-1\r\n38400\r\nTestBBS\r\n7\r\nAda Lovelace\r\nCountess\r\n100\r\n30\r\n1\r\n3\r\n";

// The door dials the host's port and the caller's line is stored; the door
// closes the connection it made when it ends.
TEST(ConnectHost, TheDoorDialsTheHostAndTheCallersLineIsStored) {
  struct Case {
    const char* what;
    bool v6;
    const char* option;
    const char* dropFile;  // null: none, the caller is the guest
    std::string typed;     // after the entry has begun
    const char* logged;
  };
  const Case cases[] = {
      {"IPv4, no drop file", false, "--connect", nullptr, "Hi there\r", "Guest wrote: Hi there"},
      {"IPv6 in brackets, no drop file", true, "--connect", nullptr, "Hi there\r", "Guest wrote: Hi there"},
      {"DOOR32.SYS lending no socket (-1)", false, "--connect", kGuest32, "Hi there\r", "Ada Lovelace wrote: Hi there"},
      // A telnet command inside the keys is taken out; CR NUL is Enter.
      {"telnet framing", false, "--connect-telnet", nullptr, std::string("Hi \xFF\xF1there\r\0", 12),
       "Guest wrote: Hi there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int port = 0;
    const int listener = Listen(c.v6, 4, port);
    if (listener < 0 && c.v6) continue;  // no IPv6 loopback here
    ASSERT_GE(listener, 0);
    const std::string dir = MakeDoorDir(QUIPWALL_BIN);
    const std::string node = MakeScratchDir();
    std::vector<std::string> args{c.option, (c.v6 ? "[::1]:" : "127.0.0.1:") + std::to_string(port), "--home", dir};
    if (c.dropFile) {
      WriteFile(node + "DOOR32.SYS", c.dropFile);
      args.insert(args.end(), {"--door32", node + "DOOR32.SYS"});
    }
    RunningProgram door = StartProgram(dir + "quipwall", node, args, -1, true);
    const int line = AcceptWithin(listener, kSafetyNetMs);
    ASSERT_GE(line, 0);
    Caller caller{line, {}};
    ASSERT_TRUE(caller.WaitFor("QUiT", kSafetyNetMs)) << ReadFile(dir + "VESK.LOG");
    caller.ChooseHandle();
    ASSERT_TRUE(caller.WaitFor(" \xE8 \x1b[1;37m", kSafetyNetMs));
    caller.Type(c.typed);
    EXPECT_TRUE(caller.WaitForClose(kSafetyNetMs)) << "the door kept its connection open";
    ProgramRun run = FinishProgram(door, kSafetyNetMs);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const std::string log = ReadFile(dir + "VESK.LOG");
    EXPECT_NE(log.find(std::string(c.logged) + "\r\n"), std::string::npos) << log;
    // The peer of the door's own connection is the host, not the caller.
    EXPECT_EQ(log.find(" from "), std::string::npos) << log;
    close(line);
    close(listener);
  }
}

// A port nobody listens on, and an address that never answers (a listener
// whose queue is full drops the door's call unanswered): the door ends with
// one line saying so, in bounded time, having written nothing.
TEST(ConnectHost, ARefusedOrUnansweredAddressEndsTheDoorWithAClearError) {
  struct Case {
    const char* what;
    bool unanswered;
    const char* fault;
  };
  const Case cases[] = {
      {"refused", false, "connection refused (nothing listens there)"},
      {"unanswered", true, "no answer within 5 seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int port = FreePort();
    int listener = -1, queued = -1;
    if (c.unanswered) {
      listener = Listen(false, 0, port);
      ASSERT_GE(listener, 0);
      queued = ConnectLoopback(port, kSafetyNetMs);  // takes the only place in the queue
      ASSERT_GE(queued, 0);
    }
    const std::string dir = MakeDoorDir(QUIPWALL_BIN);
    const std::string where = "127.0.0.1:" + std::to_string(port);
    RunningProgram door = StartProgram(dir + "quipwall", dir, {"--connect", where, "--home", dir}, -1, true);
    // Ends by itself well within the harness's wait (FinishProgram gives -1
    // for a door it had to stop).
    ProgramRun run = FinishProgram(door, kSafetyNetMs);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "quipwall: --connect " + where + ": " + c.fault + "\n");
    EXPECT_EQ(DirectoryNames(dir), (std::set<std::string>{"quipwall", "QUIPWALL.CFG"}));
    if (queued >= 0) close(queued);
    if (listener >= 0) close(listener);
  }
}

// A DOOR32.SYS of a host that lends no socket (handle -1) needs a link on the
// command line: without one the door says which.
TEST(ConnectHost, ADropFileLendingNoSocketNamesTheOptionToUse) {
  const std::string dir = MakeDoorDir(QUIPWALL_BIN);
  const std::string node = MakeScratchDir();
  const std::string file = node + "DOOR32.SYS";
  WriteFile(file, kGuest32);
  RunningProgram door = StartProgram(dir + "quipwall", node, {"--door32", file, "--home", dir}, -1, true);
  ProgramRun run = FinishProgram(door, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 1);
  const std::string line = file +
                           ", line 2 (comm handle): -1: the host lends no socket; name the caller's link with "
                           "--connect HOST:PORT (a host that listens for its doors) or --stdio (a pseudo-terminal)";
  EXPECT_EQ(run.errors, "quipwall: " + line + "\n");
  EXPECT_NE(ReadFile(dir + "VESK.LOG").find(" RA01 " + line + "\r\n"), std::string::npos) << ReadFile(dir + "VESK.LOG");
}

// A caller's TCP connection the host hands over: the start line names the
// caller's address; a Unix socket's peer is the host and is not named.
TEST(ConnectHost, TheStartLineNamesTheCallersAddress) {
  struct Case {
    const char* what;
    bool tcp;
    const char* startLine;
  };
  const Case cases[] = {
      {"a TCP caller", true, " RA03 Session for Ada Lovelace on node 3 from 127.0.0.1\r\n"},
      {"a Unix socket from the host", false, " RA03 Session for Ada Lovelace on node 3\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int callerEnd = -1, doorEnd = -1;
    if (c.tcp) {
      int port = 0;
      const int listener = Listen(false, 4, port);
      ASSERT_GE(listener, 0);
      callerEnd = ConnectLoopback(port, kSafetyNetMs);
      doorEnd = AcceptWithin(listener, kSafetyNetMs);
      close(listener);
    } else {
      int sv[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
      callerEnd = sv[0];
      doorEnd = sv[1];
    }
    ASSERT_GE(doorEnd, 0);
    const std::string dir = MakeDoorDir(QUIPWALL_BIN);
    const std::string node = MakeScratchDir();
    std::string file = kGuest32;
    file.replace(file.find("-1"), 2, "3");
    WriteFile(node + "DOOR32.SYS", file);
    RunningProgram door = StartProgram(dir + "quipwall", node, {"--home", dir}, doorEnd);
    close(doorEnd);
    Caller caller{callerEnd, {}};
    ASSERT_TRUE(caller.WaitFor("QUiT", kSafetyNetMs)) << ReadFile(dir + "VESK.LOG");
    caller.Type("\r");
    EXPECT_EQ(FinishProgram(door, kSafetyNetMs).exitCode, 0);
    const std::string log = ReadFile(dir + "VESK.LOG");
    EXPECT_NE(log.find(c.startLine), std::string::npos) << log;
    close(callerEnd);
  }
}

}  // namespace

namespace {

// A link a host lends (--socket, --telnet) with no drop file is still a
// host's caller: without the host's files the door says so, as before. With
// --caller it is a guest's session under that name.
TEST(ConnectHost, AHostsLinkAloneStillWantsTheHostsFiles) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool session;
  };
  const Case cases[] = {
      {"--socket 3", {"--socket", "3"}, false},
      {"--telnet 3", {"--telnet", "3"}, false},
      {"--socket 3 --caller Ada", {"--socket", "3", "--caller", "Ada"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = MakeDoorDir(QUIPWALL_BIN);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--home", dir});
    RunningProgram door = StartProgram(dir + "quipwall", dir, args, sv[1], true);
    close(sv[1]);
    Caller caller{sv[0], {}};
    if (c.session) {
      ASSERT_TRUE(caller.WaitFor("QUiT", kSafetyNetMs)) << ReadFile(dir + "VESK.LOG");
      caller.Type("\r");
    }
    ProgramRun run = FinishProgram(door, kSafetyNetMs);
    EXPECT_EQ(run.exitCode, 0);
    if (c.session) {
      EXPECT_NE(ReadFile(dir + "VESK.LOG").find(" Session for Ada on node 1\r\n"), std::string::npos)
          << ReadFile(dir + "VESK.LOG");
    } else {
      EXPECT_NE(run.errors.find("No BBS system detected"), std::string::npos) << run.errors;
      EXPECT_TRUE(caller.WaitForClose(kSafetyNetMs));
      EXPECT_EQ(caller.received.find("QUiT"), std::string::npos);
    }
    close(sv[0]);
  }
}

}  // namespace
