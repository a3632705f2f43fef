/*
 * Exercises the checks on descriptors and device paths a host names, using real kernel objects.
 * Each check answers with a fault text, empty when the thing is acceptable, so the tests compare
 * whole messages. Noting the inherited descriptors changes later answers for the whole process, so
 * that case runs in a forked child and reports through its exit code.
 */
#include "platform/link_checks.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/test_env.h"

namespace {

// Port 0 from the zeroed address lets the kernel choose a free port, which getsockname reads back
// for the caller to dial. The caller closes the returned descriptor.
int ListenLoopback(int& port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(listen(s, 1), 0);
  EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
  port = ntohs(a.sin_port);
  return s;
}

// Both ends of a real TCP connection and of a Unix socket pair are callers'
// connections; the listening socket they came from is not.
TEST(LinkChecks, EitherEndOfAConnectedStreamIsACaller) {
  int port = 0;
  const int listening = ListenLoopback(port);
  const int dialled = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(dialled, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  const int answered = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(answered, 0);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  for (int fd : {dialled, answered, pair[0], pair[1]}) EXPECT_EQ(ConnectedStreamFault(fd), "") << fd;
  EXPECT_EQ(ConnectedStreamFault(listening),
            "descriptor " + std::to_string(listening) + " is a listening socket, not a caller's connection");
  EXPECT_EQ(ConnectedStreamFault(-1), "descriptor -1 is not open");
  for (int fd : {listening, dialled, answered, pair[0], pair[1]}) close(fd);
}

// Once the descriptors the program was started with are noted, one it opened
// itself is not the host's to name, even a connected socket.
TEST(LinkChecks, OnlyWhatTheProgramWasStartedWithIsTheHosts) {
  int before[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, before), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The order matters: the first pair exists before this call and the second is opened after it,
    // so only the first counts as inherited.
    NoteInheritedDescriptors();
    int after[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, after) != 0) _exit(10);
    if (ConnectedStreamFault(before[0]) != "") _exit(11);
    // The descriptor is open, yet the answer is the same as for a closed one.
    if (ConnectedStreamFault(after[0]) != "descriptor " + std::to_string(after[0]) + " is not open") _exit(12);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  // 10 means no second pair, 11 the inherited socket was refused, 12 the later one was not refused
  // as expected.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(before[0]);
  close(before[1]);
}

TEST(LinkChecks, ATerminalDeviceIsASerialPortOrAPseudoTerminal) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  const std::string dir = MakeScratchDir();
  // An ordinary file with a serial port's name shows that the name alone does not pass.
  WriteFile(dir + "ttyS0", "");
  struct Case {
    std::string path;
    std::string fault;
  };
  const Case cases[] = {
      {name, ""},
      {"/dev/null", "not a terminal device"},  // a character device all the same
      {dir + "ttyS0", "not a terminal device"},
      {dir, "not a terminal device"},
      {dir + "none", "No such file or directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalDeviceFault(c.path), c.fault) << c.path;
  close(master);
  close(slave);
}

}  // namespace
