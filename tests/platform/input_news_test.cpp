/*
 * Checks the count that moves when the kernel announces input on a watched descriptor, by way of
 * O_ASYNC. A test watches one end of a socket pair, pipe or pty, writes to or closes the other,
 * and compares NewsCount before and after. The count takes no descriptor, so a change in it is
 * what matters, not its value. Watches are ended before their descriptor is closed, so none
 * carries over into the next test.
 */
#include "platform/input_news.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "support/test_env.h"

namespace {

struct Ends {
  int reader, writer;
};

Ends SocketEnds() {
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  return Ends{sv[0], sv[1]};
}

Ends PipeEnds() {
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  return Ends{p[0], p[1]};
}

// O_ASYNC belongs to the open file, not to the descriptor number, so whoever shares that open file
// has it too.
bool HasAsync(int fd) { return (fcntl(fd, F_GETFL) & O_ASYNC) != 0; }

TEST(InputNews, SocketsAndPipesAnnounceInputAndTheHangUp) {
  for (auto make : {SocketEnds, PipeEnds}) {
    const Ends e = make();
    ASSERT_EQ(NewsWatch(e.reader), NewsKind::InputAndHangUp);
    EXPECT_TRUE(HasAsync(e.reader));
    uint32_t before = NewsCount();
    EXPECT_EQ(NewsCount(), before);  // nothing happens by itself
    ASSERT_EQ(write(e.writer, "k", 1), 1);
    EXPECT_NE(NewsCount(), before);
    before = NewsCount();
    // The k is still unread, so the hang-up has to be news of its own.
    close(e.writer);
    EXPECT_NE(NewsCount(), before);
    NewsUnwatch(e.reader);
    EXPECT_FALSE(HasAsync(e.reader));
    close(e.reader);
  }
}

// The open file may be the host's too: what it had set is put back.
TEST(InputNews, TheDescriptorGetsItsOwnSettingsBack) {
  const Ends e = SocketEnds();
  // A process group and SIGUSR2 both differ from the defaults, so an unwatch that merely cleared
  // the settings would fail below.
  f_owner_ex other{F_OWNER_PGRP, getpgrp()};
  ASSERT_EQ(fcntl(e.reader, F_SETOWN_EX, &other), 0);
  ASSERT_EQ(fcntl(e.reader, F_SETSIG, SIGUSR2), 0);
  ASSERT_EQ(NewsWatch(e.reader), NewsKind::InputAndHangUp);
  NewsUnwatch(e.reader);
  f_owner_ex now{};
  ASSERT_EQ(fcntl(e.reader, F_GETOWN_EX, &now), 0);
  EXPECT_EQ(now.type, F_OWNER_PGRP);
  EXPECT_EQ(now.pid, getpgrp());
  EXPECT_EQ(fcntl(e.reader, F_GETSIG), SIGUSR2);
  EXPECT_FALSE(HasAsync(e.reader));
  close(e.reader);
  close(e.writer);
}

TEST(InputNews, ATerminalAnnouncesItsInput) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(NewsWatch(slave), NewsKind::Input);
  const uint32_t before = NewsCount();
  // A fresh pty hands input over by the line: without the newline the slave would not turn
  // readable and the poll would time out.
  ASSERT_EQ(write(master, "k\n", 2), 2);
  // The terminal takes its input in on its own time: once the byte can be
  // read, the news has come.
  pollfd p{slave, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_NE(NewsCount(), before);
  NewsUnwatch(slave);
  close(slave);
  close(master);
}

TEST(InputNews, WhatTheKernelDoesNotAnnounceIsNotWatched) {
  const std::string dir = MakeScratchDir();
  const int file = open((dir + "/f").c_str(), O_RDWR | O_CREAT, 0600);
  const int null = open("/dev/null", O_RDONLY);
  EXPECT_EQ(NewsWatch(file), NewsKind::None);
  EXPECT_EQ(NewsWatch(null), NewsKind::None);
  EXPECT_EQ(NewsWatch(-1), NewsKind::None);
  EXPECT_FALSE(HasAsync(file));
  close(file);
  close(null);
}

TEST(InputNews, AProgramRunMeanwhileGetsOrdinaryDescriptors) {
  const Ends e = SocketEnds();
  ASSERT_EQ(NewsWatch(e.reader), NewsKind::InputAndHangUp);
  NewsPause();
  EXPECT_FALSE(HasAsync(e.reader));
  uint32_t before = NewsCount();
  ASSERT_EQ(write(e.writer, "k", 1), 1);
  EXPECT_EQ(NewsCount(), before);
  // Whatever came meanwhile is news when the watch starts again.
  NewsResume();
  EXPECT_TRUE(HasAsync(e.reader));
  EXPECT_NE(NewsCount(), before);
  // The first k is never read, so the second must count although input was already waiting.
  before = NewsCount();
  ASSERT_EQ(write(e.writer, "k", 1), 1);
  EXPECT_NE(NewsCount(), before);
  NewsUnwatchAll();
  EXPECT_FALSE(HasAsync(e.reader));
  close(e.reader);
  close(e.writer);
}

}  // namespace
