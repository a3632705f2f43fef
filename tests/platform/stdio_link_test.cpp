// The caller on standard input and output when they are a terminal: raw while
// the link is started, the host's settings again whenever it lets go (at the
// end, around a program run in the middle of a session with the link closed,
// at a hang-up).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/input_epoch.h"
#include "platform/link.h"
#include "support/safety_net.h"

namespace {

bool Same(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool Raw(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 && (t.c_iflag & (ICRNL | IXON)) == 0 &&
         (t.c_oflag & OPOST) == 0;
}

// Each step's finding, one bit apiece, as the child's exit code.
enum Step : int {
  kRawAtStart = 1,
  kBackAfterEnd = 2,
  kRawAgain = 4,
  kBackAfterHangUp = 8,
  kKeyAtOnce = 16,
};

TEST(StdioLink, ATerminalIsRawWhileStartedAndTheHostsWheneverItIsLetGo) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_FALSE(Raw(before));
  // In a child: the link takes over standard input and output.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(master);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    int found = 0;
    termios now{};
    LinkHandle link = StdioLink();
    link.driver->init(link, 0);
    if (tcgetattr(slave, &now) == 0 && Raw(now)) found |= kRawAtStart;
    // A key is there without Enter. The key comes once the parent runs
    // again: a minute is beyond any loaded machine's delay.
    for (int i = 0; i < 6000 && !link.driver->charReady(link); ++i) {
      usleep(10 * 1000);
      MarkMayHaveInput();  // as a wait does
    }
    if (link.driver->charReady(link) && link.driver->readChar(link) == 'k') found |= kKeyAtOnce;
    link.driver->deinit(link);
    if (tcgetattr(slave, &now) == 0 && Same(now, before)) found |= kBackAfterEnd;
    link.driver->init(link, 0);
    if (tcgetattr(slave, &now) == 0 && Raw(now)) found |= kRawAgain;
    link.driver->setDtr(link, false);
    if (tcgetattr(slave, &now) == 0 && Same(now, before)) found |= kBackAfterHangUp;
    link.driver->deinit(link);
    _exit(found);
  }
  // The key once the child has made the terminal raw: typed before, the
  // line discipline would have held it for an Enter.
  termios now{};
  for (int i = 0; i < kSafetyNetMs && tcgetattr(slave, &now) == 0 && !Raw(now); ++i) usleep(1000);
  ASSERT_EQ(write(master, "k", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  const int found = WEXITSTATUS(status);
  EXPECT_TRUE(found & kRawAtStart);
  EXPECT_TRUE(found & kKeyAtOnce);
  EXPECT_TRUE(found & kBackAfterEnd);
  EXPECT_TRUE(found & kRawAgain);
  EXPECT_TRUE(found & kBackAfterHangUp);
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_TRUE(Same(after, before));
  close(slave);
  close(master);
}

}  // namespace
