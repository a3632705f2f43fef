#include "platform/host_options.h"
#include "platform/link.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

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

std::string Drain(const LinkDriver* link) {
  std::string s;
  while (link->charReady()) s += static_cast<char>(link->readChar());
  return s;
}

TEST(SocketLink, CarriesBytesBothWaysAndSeesTheHangUp) {
  Pair p = MakePair();
  const LinkDriver* link = SocketLink(p.door, false);
  ASSERT_TRUE(link->init(0));
  EXPECT_TRUE(link->carrier());
  link->send("hello\xFF", 6);
  EXPECT_EQ(ReadAvailable(p.caller), "");  // buffered until flushed
  link->flush();
  EXPECT_TRUE(link->outputEmpty());
  EXPECT_EQ(ReadAvailable(p.caller), "hello\xFF");
  ASSERT_EQ(write(p.caller, "\x1b[A\xFF", 4), 4);
  EXPECT_EQ(Drain(link), "\x1b[A\xFF");
  close(p.caller);
  EXPECT_FALSE(link->carrier());
  link->deinit();
  close(p.door);
}

// A link that was found empty answers without asking the kernel until news
// comes; what arrives next is still seen at the very next look.
TEST(SocketLink, AnEmptyLinkStillSeesWhatComesNext) {
  Pair p = MakePair();
  const LinkDriver* link = SocketLink(p.door, false);
  ASSERT_TRUE(link->init(0));
  EXPECT_FALSE(link->charReady());
  EXPECT_TRUE(link->quietUntilNews());
  EXPECT_FALSE(link->charReady());
  ASSERT_EQ(write(p.caller, "s", 1), 1);
  EXPECT_FALSE(link->quietUntilNews());
  EXPECT_EQ(Drain(link), "s");
  EXPECT_TRUE(link->carrier());
  EXPECT_TRUE(link->carrier());
  shutdown(p.caller, SHUT_WR);
  EXPECT_FALSE(link->carrier());
  link->deinit();
  close(p.caller);
  close(p.door);
}

// Input is read 512 bytes at a time and the news of it comes once: a full
// read must not be taken for an empty link.
TEST(SocketLink, MuchInputArrivingAtOnceIsAllRead) {
  Pair p = MakePair();
  const LinkDriver* link = SocketLink(p.door, false);
  ASSERT_TRUE(link->init(0));
  EXPECT_FALSE(link->charReady());
  std::string sent;
  for (int i = 0; i < 3000; ++i) sent += static_cast<char>('a' + i % 26);
  ASSERT_EQ(write(p.caller, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  EXPECT_EQ(Drain(link), sent);
  link->deinit();
  close(p.caller);
  close(p.door);
}

// A terminal announces its input but not its hang-up: carrier is looked at
// every time.
TEST(DeviceLink, APtySeesInputAndTheHangUp) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  const LinkDriver* link = DeviceLink(name);
  ASSERT_TRUE(link->init(0));
  close(slave);  // the door's end is its own
  EXPECT_FALSE(link->charReady());
  EXPECT_TRUE(link->carrier());
  ASSERT_EQ(write(master, "hi", 2), 2);
  std::string got;
  for (int i = 0; i < 5000 && got.size() < 2; ++i) {
    got += Drain(link);
    if (got.size() < 2) usleep(1000);
  }
  EXPECT_EQ(got, "hi");
  EXPECT_TRUE(link->carrier());
  close(master);
  EXPECT_FALSE(link->carrier());
  link->deinit();
}

TEST(SocketLink, DroppingDtrHangsUp) {
  Pair p = MakePair();
  const LinkDriver* link = SocketLink(p.door, false);
  ASSERT_TRUE(link->init(0));
  link->send("bye", 3);
  link->setDtr(false);
  EXPECT_FALSE(link->carrier());
  EXPECT_EQ(ReadAvailable(p.caller), "bye");
  char b;
  EXPECT_EQ(recv(p.caller, &b, 1, 0), 0);  // the caller sees the end
  close(p.caller);
  close(p.door);
}

TEST(SocketLink, RefusesWhatIsNotAStreamSocket) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(SocketLink(fds[0], false)->init(0));
  EXPECT_FALSE(SocketLink(-1, false)->init(0));
  close(fds[0]);
  close(fds[1]);
}

TEST(TelnetLink, TakesCommandsOutAndDoublesFF) {
  struct Case {
    std::string received, keys;
    std::string answered = "";  // the door's replies to the client's requests
  };
  const Case cases[] = {
      {"ab\xFF\xFF" "c", "ab\xFF" "c"},
      {"\xFF\xFB\x01x\xFF\xFD\x03y", "xy", "\xFF\xFE\x01"},  // WILL ECHO (declined), DO SGA (so it is)
      {std::string("\xFF\xFA\x18\x00VT100\xFF\xF0z", 12), "z"},  // a subnegotiation
      {"\xFF\xF1q", "q"},                                   // NOP
      {std::string("a\r\0b\r\nc", 7), "a\rb\rc"},           // CR NUL and CR LF arrive as CR
      {"\r\r\n", "\r\r"},
  };
  // The framing alone: a host in front has negotiated.
  HostOptions.telnetAsk = HostOptionsRec::TelnetAsk::Never;
  for (const Case& c : cases) {
    Pair p = MakePair();
    const LinkDriver* link = SocketLink(p.door, true);
    ASSERT_TRUE(link->init(0));
    // Split in two writes so the filter keeps its state between reads.
    const size_t half = c.received.size() / 2;
    ASSERT_EQ(write(p.caller, c.received.data(), half), static_cast<ssize_t>(half));
    std::string got = Drain(link);
    ASSERT_EQ(write(p.caller, c.received.data() + half, c.received.size() - half),
              static_cast<ssize_t>(c.received.size() - half));
    got += Drain(link);
    EXPECT_EQ(got, c.keys);
    link->send("\xFF!", 2);
    link->flush();
    EXPECT_EQ(ReadAvailable(p.caller), c.answered + "\xFF\xFF!");
    close(p.caller);
    close(p.door);
  }
  HostOptions = HostOptionsRec{};
}

// With no host in front, the door asks a telnet client for character mode
// and no local echo, and answers what the client asks in turn.
TEST(TelnetLink, AsksForCharacterModeAndAnswersTheClient) {
  Pair p = MakePair();
  const LinkDriver* link = SocketLink(p.door, true);
  ASSERT_TRUE(link->init(0));
  link->flush();
  EXPECT_EQ(ReadAvailable(p.caller), "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03");
  // A Linux telnet client agrees, and offers its window size and type.
  const std::string reply = "\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x03\xFF\xFB\x1F\xFF\xFB\x18k";
  ASSERT_EQ(write(p.caller, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
  EXPECT_EQ(Drain(link), "k");
  link->flush();
  EXPECT_EQ(ReadAvailable(p.caller), "\xFF\xFE\x1F\xFF\xFE\x18");
  link->deinit();
  close(p.caller);
  close(p.door);
}

}  // namespace
