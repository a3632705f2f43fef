#include "platform/link.h"
#include "platform/host_options.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/input_epoch.h"
#include "support/open_descriptors.h"
#include "support/safety_net.h"

namespace {

struct Pair {
  int door, caller;
};

Pair MakePair() {
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  return Pair{sv[0], sv[1]};
}

std::string ReadAvailable(int fd) {
  std::string s;
  char buf[256];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

// What the caller sent, as the kit reads it after a wait (which makes every
// reader ask its descriptor again).
std::string Drain(LinkHandle& link) {
  MarkMayHaveInput();
  std::string s;
  while (link.driver->charReady(link)) s += static_cast<char>(link.driver->readChar(link));
  return s;
}

TEST(SocketLink, CarriesBytesBothWaysAndSeesTheHangUp) {
  Pair p = MakePair();
  LinkHandle link = SocketLink(p.door, false);
  ASSERT_TRUE(link.driver->init(link, 0));
  EXPECT_TRUE(link.driver->carrier(link));
  link.driver->send(link, "hello\xFF", 6);
  EXPECT_EQ(ReadAvailable(p.caller), "");  // buffered until flushed
  link.driver->flush(link);
  EXPECT_TRUE(link.driver->outputEmpty(link));
  EXPECT_EQ(ReadAvailable(p.caller), "hello\xFF");
  ASSERT_EQ(write(p.caller, "\x1b[A\xFF", 4), 4);
  EXPECT_EQ(Drain(link), "\x1b[A\xFF");
  close(p.caller);
  MarkMayHaveInput();  // as the next wait or tick does
  EXPECT_FALSE(link.driver->carrier(link));
  link.driver->deinit(link);
  close(p.door);
}

// What the peer has room for goes at once and nothing waits for the rest;
// taken a piece at a time, the output arrives whole and in order.
TEST(SocketLink, SendNowSendsWhatFitsWithoutWaiting) {
  Pair p = MakePair();
  const int small = 4096;
  setsockopt(p.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(p.caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  LinkHandle link = SocketLink(p.door, false);
  ASSERT_TRUE(link.driver->init(link, 0));
  ASSERT_NE(link.driver->sendNow, nullptr);
  link.driver->send(link, "key", 3);
  link.driver->sendNow(link);
  EXPECT_TRUE(link.driver->outputEmpty(link));
  EXPECT_EQ(ReadAvailable(p.caller), "key");

  std::string sent;
  for (int i = 0; sent.size() < 60000; ++i) sent += static_cast<char>('a' + i % 26);
  link.driver->send(link, sent.data(), sent.size());
  link.driver->sendNow(link);  // the socket holds far less: this must not wait
  EXPECT_FALSE(link.driver->outputEmpty(link));
  std::string got = ReadAvailable(p.caller);
  EXPECT_GT(got.size(), 0u);
  EXPECT_LT(got.size(), sent.size());
  for (int round = 0; round < 100000 && got.size() < sent.size(); ++round) {
    link.driver->sendNow(link);
    got += ReadAvailable(p.caller);
  }
  EXPECT_TRUE(link.driver->outputEmpty(link));
  EXPECT_EQ(got, sent);
  link.driver->deinit(link);
  close(p.caller);
  close(p.door);
}

// A link that was found empty answers without asking the kernel until
// output has gone out (or a tick or a wait has passed): a caller can react
// only to what it has been sent.
TEST(SocketLink, AnEmptyLinkIsAskedAgainOnceOutputHasGone) {
  Pair p = MakePair();
  LinkHandle link = SocketLink(p.door, false);
  ASSERT_TRUE(link.driver->init(link, 0));
  EXPECT_FALSE(link.driver->charReady(link));
  EXPECT_TRUE(link.driver->inputStillEmpty(link));
  ASSERT_EQ(write(p.caller, "s", 1), 1);
  EXPECT_FALSE(link.driver->charReady(link));  // not asked yet
  link.driver->send(link, "?", 1);
  link.driver->flush(link);
  EXPECT_FALSE(link.driver->inputStillEmpty(link));
  EXPECT_TRUE(link.driver->charReady(link));
  EXPECT_EQ(Drain(link), "s");
  EXPECT_TRUE(link.driver->carrier(link));
  shutdown(p.caller, SHUT_WR);
  MarkMayHaveInput();
  EXPECT_FALSE(link.driver->carrier(link));
  link.driver->deinit(link);
  close(p.caller);
  close(p.door);
}

// Input is read 512 bytes at a time: a full read must not be taken for an
// empty link.
TEST(SocketLink, MuchInputArrivingAtOnceIsAllRead) {
  Pair p = MakePair();
  LinkHandle link = SocketLink(p.door, false);
  ASSERT_TRUE(link.driver->init(link, 0));
  EXPECT_FALSE(link.driver->charReady(link));
  std::string sent;
  for (int i = 0; i < 3000; ++i) sent += static_cast<char>('a' + i % 26);
  ASSERT_EQ(write(p.caller, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  EXPECT_EQ(Drain(link), sent);
  link.driver->deinit(link);
  close(p.caller);
  close(p.door);
}

TEST(DeviceLink, APtySeesInputAndTheHangUp) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  LinkHandle link = DeviceLink(name);
  ASSERT_TRUE(link.driver->init(link, 0));
  close(slave);  // the door's end is its own
  EXPECT_FALSE(link.driver->charReady(link));
  EXPECT_TRUE(link.driver->carrier(link));
  ASSERT_EQ(write(master, "hi", 2), 2);
  std::string got;
  for (int i = 0; i < kSafetyNetMs && got.size() < 2; ++i) {
    got += Drain(link);
    if (got.size() < 2) usleep(1000);
  }
  EXPECT_EQ(got, "hi");
  EXPECT_TRUE(link.driver->carrier(link));
  close(master);
  MarkMayHaveInput();
  EXPECT_FALSE(link.driver->carrier(link));
  link.driver->deinit(link);
}

TEST(SocketLink, DroppingDtrHangsUp) {
  Pair p = MakePair();
  LinkHandle link = SocketLink(p.door, false);
  ASSERT_TRUE(link.driver->init(link, 0));
  link.driver->send(link, "bye", 3);
  link.driver->setDtr(link, false);
  EXPECT_FALSE(link.driver->carrier(link));
  EXPECT_EQ(ReadAvailable(p.caller), "bye");
  char b;
  EXPECT_EQ(recv(p.caller, &b, 1, 0), 0);  // the caller sees the end
  close(p.caller);
  close(p.door);
}

// What the door opens for a link is closed when the link ends, and what the
// host lent stays open.
TEST(DeviceLink, ClosesTheLineItOpenedAndNothingElse) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  const std::set<int> before = OpenDescriptors();
  LinkHandle link = DeviceLink(name);
  ASSERT_TRUE(link.driver->init(link, 0));
  EXPECT_EQ(OpenDescriptors().size(), before.size() + 1);
  link.driver->deinit(link);
  EXPECT_EQ(OpenDescriptors(), before);
  // A device that is not a terminal is opened, refused and closed again.
  LinkHandle notALine = DeviceLink("/dev/null");
  EXPECT_FALSE(notALine.driver->init(notALine, 0));
  EXPECT_EQ(OpenDescriptors(), before);
  close(slave);
  close(master);
}

// A Unix socket's peer is watched through a netlink socket of the door's own
// while output is held up; it goes with the link, the caller's socket stays.
TEST(SocketLink, AHeldUpLinkEndsWithOnlyTheHostsSocketOpen) {
  Pair p = MakePair();
  const std::set<int> before = OpenDescriptors();
  LinkHandle link = SocketLink(p.door, false);
  ASSERT_TRUE(link.driver->init(link, 0));
  link.io.giveUpAtMs = LinkNowMs() + 300;
  const std::string screenful(512 * 1024, 'x');  // more than the socket takes
  link.driver->send(link, screenful.data(), screenful.size());
  if (!link.io.progress.diag.IsOpen()) GTEST_SKIP() << "no socket diagnostics in this kernel";
  link.driver->deinit(link);
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_NE(fcntl(p.door, F_GETFD), -1);
  close(p.caller);
  close(p.door);
}

// The standard streams are the host's. The door reads and writes a terminal
// through copies of its own, closed at the end; dropping DTR lets go of
// standard output, and descriptor 1 stays taken, so that no file the door
// opens later lands on it. In a child process, whose standard streams the
// test may replace.
TEST(StdioLink, ClosesItsOwnCopiesAndKeepsTheStandardNumbersTaken) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int toHost[2];
  ASSERT_EQ(pipe(toHost), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Failures are reported as bits of the exit code.
    int failed = 0;
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(slave);
    close(master);
    close(toHost[0]);
    const std::set<int> before = OpenDescriptors();
    LinkHandle tty = StdioLink();
    if (!tty.driver->init(tty, 0)) failed |= 1;
    if (tty.io.out.fd == STDOUT_FILENO || OpenDescriptors().size() != before.size() + 2) failed |= 2;
    tty.driver->deinit(tty);
    if (OpenDescriptors() != before) failed |= 4;
    // Now standard output is the host's pipe: the hang-up.
    dup2(toHost[1], STDOUT_FILENO);
    close(toHost[1]);
    LinkHandle piped = StdioLink();
    if (!piped.driver->init(piped, 0)) failed |= 1;
    piped.driver->setDtr(piped, false);
    if (piped.driver->carrier(piped)) failed |= 8;
    const int later = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (later == STDOUT_FILENO || fcntl(STDOUT_FILENO, F_GETFD) == -1) failed |= 16;
    piped.driver->deinit(piped);
    _exit(failed);
  }
  close(slave);
  close(toHost[1]);
  // The host's end sees the end of output once the door has let go.
  pollfd w{toHost[0], POLLIN, 0};
  ASSERT_EQ(poll(&w, 1, 5000), 1);
  char b;
  EXPECT_EQ(read(toHost[0], &b, 1), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no start, 2: no copies, 4: copies left open, 8: no hang-up, 16: 1 free";
  close(toHost[0]);
  close(master);
}

TEST(SocketLink, RefusesWhatIsNotAStreamSocket) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  LinkHandle pipeLink = SocketLink(fds[0], false);
  EXPECT_FALSE(pipeLink.driver->init(pipeLink, 0));
  LinkHandle noLink = SocketLink(-1, false);
  EXPECT_FALSE(noLink.driver->init(noLink, 0));
  close(fds[0]);
  close(fds[1]);
}

TEST(TelnetLink, TakesCommandsOutAndDoublesFF) {
  struct Case {
    std::string received, keys;
    std::string answered = "";  // the door's replies to the client's requests
  };
  const Case cases[] = {
      {"ab\xFF\xFF"
       "c",
       "ab\xFF"
       "c"},
      {"\xFF\xFB\x01x\xFF\xFD\x03y", "xy", "\xFF\xFE\x01"},      // WILL ECHO (declined), DO SGA (so it is)
      {std::string("\xFF\xFA\x18\x00VT100\xFF\xF0z", 12), "z"},  // a subnegotiation
      {"\xFF\xF1q", "q"},                                        // NOP
      {std::string("a\r\0b\r\nc", 7), "a\rb\rc"},                // CR NUL and CR LF arrive as CR
      {"\r\r\n", "\r\r"},
  };
  // The framing alone: a host in front has negotiated.
  HostOptions.telnetAsk = HostOptionValues::TelnetAsk::Never;
  for (const Case& c : cases) {
    Pair p = MakePair();
    LinkHandle link = SocketLink(p.door, true);
    ASSERT_TRUE(link.driver->init(link, 0));
    // Split in two writes so the filter keeps its state between reads.
    const size_t half = c.received.size() / 2;
    ASSERT_EQ(write(p.caller, c.received.data(), half), static_cast<ssize_t>(half));
    std::string got = Drain(link);
    ASSERT_EQ(write(p.caller, c.received.data() + half, c.received.size() - half),
              static_cast<ssize_t>(c.received.size() - half));
    got += Drain(link);
    EXPECT_EQ(got, c.keys);
    link.driver->send(link, "\xFF!", 2);
    link.driver->flush(link);
    EXPECT_EQ(ReadAvailable(p.caller), c.answered + "\xFF\xFF!");
    close(p.caller);
    close(p.door);
  }
  HostOptions = HostOptionValues{};
}

// With no host in front, the door asks a telnet client for character mode
// and no local echo, and answers what the client asks in turn.
TEST(TelnetLink, AsksForCharacterModeAndAnswersTheClient) {
  Pair p = MakePair();
  LinkHandle link = SocketLink(p.door, true);
  ASSERT_TRUE(link.driver->init(link, 0));
  link.driver->flush(link);
  EXPECT_EQ(ReadAvailable(p.caller), "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03");
  // A Linux telnet client agrees, and offers its window size and type.
  const std::string reply = "\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x03\xFF\xFB\x1F\xFF\xFB\x18k";
  ASSERT_EQ(write(p.caller, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
  EXPECT_EQ(Drain(link), "k");
  link.driver->flush(link);
  EXPECT_EQ(ReadAvailable(p.caller), "\xFF\xFE\x1F\xFF\xFE\x18");
  link.driver->deinit(link);
  close(p.caller);
  close(p.door);
}

// The door makes a terminal line raw; the line's settings are the host's and
// come back as they were when the door lets go.
TEST(DeviceLink, TheLineGetsItsSettingsBack) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  LinkHandle link = DeviceLink(name);
  ASSERT_TRUE(link.driver->init(link, 0));
  termios during{};
  ASSERT_EQ(tcgetattr(slave, &during), 0);
  EXPECT_EQ(during.c_lflag & ICANON, 0u);
  link.driver->deinit(link);
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  close(slave);
  close(master);
}

}  // namespace

// Input the kit holds but has not read yet is not watched: more arriving
// behind it must not end every wait, or a caller sending faster than the
// door reads keeps it awake. Once all is read, the input is watched again.
TEST(SocketLink, AWaitWatchesTheInputOnlyOnceAllTakenInIsRead) {
  for (const bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet" : "plain socket");
    HostOptions.telnetAsk = HostOptionValues::TelnetAsk::Never;
    Pair p = MakePair();
    LinkHandle link = SocketLink(p.door, telnet);
    ASSERT_TRUE(link.driver->init(link, 0));
    EXPECT_TRUE(link.driver->watch(link).events & POLLIN);
    const std::string flood(20000, 'x');
    ASSERT_EQ(write(p.caller, flood.data(), flood.size()), static_cast<ssize_t>(flood.size()));
    MarkMayHaveInput();
    ASSERT_TRUE(link.driver->charReady(link));
    EXPECT_EQ(link.driver->readChar(link), 'x');
    pollfd w = link.driver->watch(link);
    EXPECT_FALSE(w.fd >= 0 && (w.events & POLLIN));
    EXPECT_EQ(Drain(link), flood.substr(1));
    w = link.driver->watch(link);
    EXPECT_EQ(w.fd, p.door);
    EXPECT_TRUE(w.events & POLLIN);
    link.driver->deinit(link);
    close(p.caller);
    close(p.door);
    HostOptions = HostOptionValues{};
  }
}

// A subnegotiation is skipped as it comes, however long: nothing of it is
// kept, and the keys after its IAC SE arrive.
TEST(TelnetLink, ALongSubnegotiationIsSkippedInBoundedMemory) {
  HostOptions.telnetAsk = HostOptionValues::TelnetAsk::Never;
  Pair p = MakePair();
  LinkHandle link = SocketLink(p.door, true);
  ASSERT_TRUE(link.driver->init(link, 0));
  ASSERT_EQ(write(p.caller, "\xFF\xFA\x18", 3), 3);
  const std::string chunk(4096, 'v');
  size_t kept = 0;
  for (int i = 0; i < 256; ++i) {  // 1 MiB inside the subnegotiation
    ASSERT_EQ(write(p.caller, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    EXPECT_EQ(Drain(link), "");
    kept = std::max(kept, link.telnetIn.cooked.capacity() + link.io.inBuf.capacity());
  }
  EXPECT_LT(kept, 16384u);
  ASSERT_EQ(write(p.caller, "\xFF\xF0keys", 6), 6);
  EXPECT_EQ(Drain(link), "keys");
  link.driver->deinit(link);
  close(p.caller);
  close(p.door);
  HostOptions = HostOptionValues{};
}
