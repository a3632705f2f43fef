#include "platform/host_options.h"
#include "platform/link.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/input_epoch.h"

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
std::string Drain(LinkRec& link) {
  MarkMayHaveInput();
  std::string s;
  while (link.driver->charReady(link)) s += static_cast<char>(link.driver->readChar(link));
  return s;
}

TEST(SocketLink, CarriesBytesBothWaysAndSeesTheHangUp) {
  Pair p = MakePair();
  LinkRec link = SocketLink(p.door, false);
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

// A link that was found empty answers without asking the kernel until
// output has gone out (or a tick or a wait has passed): a caller can react
// only to what it has been sent.
TEST(SocketLink, AnEmptyLinkIsAskedAgainOnceOutputHasGone) {
  Pair p = MakePair();
  LinkRec link = SocketLink(p.door, false);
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
  LinkRec link = SocketLink(p.door, false);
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
  LinkRec link = DeviceLink(name);
  ASSERT_TRUE(link.driver->init(link, 0));
  close(slave);  // the door's end is its own
  EXPECT_FALSE(link.driver->charReady(link));
  EXPECT_TRUE(link.driver->carrier(link));
  ASSERT_EQ(write(master, "hi", 2), 2);
  std::string got;
  for (int i = 0; i < 5000 && got.size() < 2; ++i) {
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
  LinkRec link = SocketLink(p.door, false);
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

TEST(SocketLink, RefusesWhatIsNotAStreamSocket) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  LinkRec pipeLink = SocketLink(fds[0], false);
  EXPECT_FALSE(pipeLink.driver->init(pipeLink, 0));
  LinkRec noLink = SocketLink(-1, false);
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
    LinkRec link = SocketLink(p.door, true);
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
  HostOptions = HostOptionsRec{};
}

// With no host in front, the door asks a telnet client for character mode
// and no local echo, and answers what the client asks in turn.
TEST(TelnetLink, AsksForCharacterModeAndAnswersTheClient) {
  Pair p = MakePair();
  LinkRec link = SocketLink(p.door, true);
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
  LinkRec link = DeviceLink(name);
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
