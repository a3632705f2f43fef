#include "platform/link.h"

#include <gtest/gtest.h>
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
  };
  const Case cases[] = {
      {"ab\xFF\xFF" "c", "ab\xFF" "c"},
      {"\xFF\xFB\x01x\xFF\xFD\x03y", "xy"},                 // WILL ECHO, DO SGA
      {std::string("\xFF\xFA\x18\x00VT100\xFF\xF0z", 12), "z"},  // a subnegotiation
      {"\xFF\xF1q", "q"},                                   // NOP
      {std::string("a\r\0b\r\nc", 7), "a\rb\rc"},           // CR NUL and CR LF arrive as CR
      {"\r\r\n", "\r\r"},
  };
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
    EXPECT_EQ(ReadAvailable(p.caller), "\xFF\xFF!");
    close(p.caller);
    close(p.door);
  }
}

}  // namespace
