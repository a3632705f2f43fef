// The descriptor that closes itself.
#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

namespace {

TEST(FileDescriptor, ClosesWhenItGoesAndHandsOverOnMove) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    FileDescriptor a(fds[0]);
    FileDescriptor b(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(b.fd, fds[0]);
    FileDescriptor c;
    c = std::move(b);
    EXPECT_NE(fcntl(fds[0], F_GETFD), -1);  // moved, not closed
  }
  EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
  FileDescriptor d(fds[1]);
  EXPECT_EQ(d.Release(), fds[1]);
  EXPECT_EQ(d.Close(), 0);
  EXPECT_NE(fcntl(fds[1], F_GETFD), -1);  // released, so not closed
  close(fds[1]);
}

TEST(FileDescriptor, ItsEndLeavesTheErrnoOfAnEarlierFailure) {
  // A close that fails (the number is no longer open) must not overwrite the
  // errno a caller is about to report.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  close(fds[1]);
  {
    FileDescriptor stale(fds[0]);
    errno = ENOSPC;
  }
  EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
