// The exclusive lock, held against other processes, and taken afresh on a
// file renamed over the one it waited for.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_info.h"
#include "platform/file_io.h"
#include "platform/file_replace.h"
#include "platform/wait.h"
#include "support/process_wait.h"
#include "support/safety_net.h"
#include "support/test_env.h"

namespace {

// Whether another process could take the lock on path right now (without
// waiting for it).
bool OtherProcessCouldLock(const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    _exit(fd >= 0 && fcntl(fd, F_SETLK, &lk) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A child that signals on ready, then takes the lock with OpenLocked and
// exits 0 when what it reads under the lock is `expect`.
pid_t LockerExpecting(const std::string& path, const std::string& expect, int ready) {
  const pid_t pid = fork();
  if (pid == 0) {
    [[maybe_unused]] const ssize_t n = write(ready, "r", 1);
    FileDescriptor held;
    if (OpenLocked(path, false, 0644, held) != 0) _exit(2);
    std::string bytes;
    if (!ReadToEnd(held, bytes)) _exit(3);
    FileInfo locked, named;
    if (!DescriptorInfo(held.fd, locked) || !PathInfo(path, named) || !SameFile(locked, named)) _exit(4);
    _exit(bytes == expect ? 0 : 1);
  }
  return pid;
}

// The child's exit code; 99 when it has not ended within the safety net
// (it would wait for ever on a lock nobody lets go).
int Reap(pid_t pid) {
  for (int i = 0; i < kSafetyNetMs / 10; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return 99;
}

// Takes the lock on path, starts a child that waits for it expecting to read
// `expect`, makes `change` under the lock once the child is waiting and lets
// the lock go: the child's exit code.
template <typename Change>
int ChangeWhileAnotherWaits(const std::string& path, const std::string& expect, Change change) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  FileDescriptor held;
  if (OpenLocked(path, false, 0644, held) != 0) return -2;
  const pid_t child = LockerExpecting(path, expect, ready[1]);
  char c;
  if (read(ready[0], &c, 1) != 1) return -3;
  // Once the child is as far as its wait for the lock: from its signal on
  // ready it goes to sleep nowhere else.
  if (!WaitUntilAsleep(child, kSafetyNetMs)) ADD_FAILURE() << "the child never waited for the lock";
  change(held);
  held.Close();
  close(ready[0]);
  close(ready[1]);
  return Reap(child);
}

TEST(FileLock, AnotherProcessIsKeptOutUntilTheLockGoes) {
  const std::string path = MakeScratchDir() + "QUIPWALL.DAT";
  FileDescriptor held;
  ASSERT_EQ(OpenLocked(path, true, 0644, held), 0);
  EXPECT_FALSE(OtherProcessCouldLock(path));
  held.Close();
  EXPECT_TRUE(OtherProcessCouldLock(path));
}

TEST(FileLock, AWaitingProcessGetsTheFileOnlyAfterTheHolderIsDone) {
  const std::string path = MakeScratchDir() + "SERIAL.DAT";
  WriteFile(path, "before");
  EXPECT_EQ(ChangeWhileAnotherWaits(path, "after!",
                                    [](const FileDescriptor& held) { EXPECT_TRUE(WriteAllAt(held, 0, "after!")); }),
            0);
}

TEST(FileLock, AFileRenamedOverTheOneWaitedForIsLockedInItsPlace) {
  const std::string path = MakeScratchDir() + "QUIPWALL.DAT";
  WriteFile(path, "old wall");
  // The holder's change: a new file in place, then the lock goes.
  EXPECT_EQ(ChangeWhileAnotherWaits(path, "new wall",
                                    [&path](const FileDescriptor&) { EXPECT_EQ(ReplaceFile(path, "new wall"), 0); }),
            0);
}

TEST(FileLock, WhatCannotBeOpenedOrLockedIsReportedByItsErrno) {
  const std::string dir = MakeScratchDir();
  FileDescriptor held;
  EXPECT_EQ(OpenLocked(dir + "MISSING.DAT", false, 0644, held), ENOENT);
  EXPECT_FALSE(held.IsOpen());
  EXPECT_EQ(OpenLocked(dir, true, 0644, held), EISDIR);
  // A write lock needs a descriptor open for writing.
  WriteFile(dir + "READONLY.DAT", "x");
  const FileDescriptor readOnly(open((dir + "READONLY.DAT").c_str(), O_RDONLY));
  EXPECT_EQ(LockExclusive(readOnly), EBADF);
}

// Another process holding the lock on path until the returned pipe end is
// closed; -1 when it could not take it.
int HoldInAnotherProcess(const std::string& path, pid_t& pid) {
  int ready[2], done[2];
  if (pipe(ready) != 0 || pipe(done) != 0) return -1;
  pid = fork();
  if (pid == 0) {
    close(done[1]);
    FileDescriptor held;
    const char ok = OpenLocked(path, false, 0644, held) == 0 ? 'y' : 'n';
    [[maybe_unused]] ssize_t w = write(ready[1], &ok, 1);
    char b;
    [[maybe_unused]] ssize_t r = read(done[0], &b, 1);
    _exit(0);
  }
  close(done[0]);
  close(ready[1]);
  char ok = 'n';
  const bool got = read(ready[0], &ok, 1) == 1 && ok == 'y';
  close(ready[0]);
  if (!got) {
    close(done[1]);
    return -1;
  }
  return done[1];
}

struct CountingWaiter {
  int pauses = 0;
  int giveUpAt = 0;
  static int Pause(void* user) {
    auto& w = *static_cast<CountingWaiter*>(user);
    return ++w.pauses >= w.giveUpAt ? ECANCELED : 0;
  }
};

TEST(FileLock, WhileAnotherHoldsTheLockTheWaiterIsAskedAndMayGiveUp) {
  const std::string path = MakeScratchDir() + "QUIPWALL.DAT";
  WriteFile(path, "wall");
  pid_t holder = -1;
  const int release = HoldInAnotherProcess(path, holder);
  ASSERT_GE(release, 0);
  CountingWaiter counting;
  counting.giveUpAt = 3;
  FileDescriptor held;
  EXPECT_EQ(OpenLocked(path, false, 0644, held, LockWaiter{CountingWaiter::Pause, &counting}), ECANCELED);
  EXPECT_EQ(counting.pauses, 3);
  EXPECT_FALSE(held.IsOpen());
  // Once the holder is gone the lock comes at the first try.
  close(release);
  EXPECT_EQ(Reap(holder), 0);
  counting.pauses = 0;
  EXPECT_EQ(OpenLocked(path, false, 0644, held, LockWaiter{CountingWaiter::Pause, &counting}), 0);
  EXPECT_EQ(counting.pauses, 0);
  EXPECT_TRUE(held.IsOpen());
}

// A program that catches the termination signals, waiting for a lock in the
// plain wait: each of them ends the wait with EINTR, the lock not taken.
TEST(FileLock, ATerminationSignalEndsThePlainWait) {
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signo);
    const std::string path = MakeScratchDir() + "QUIPWALL.MID";
    WriteFile(path, "serial");
    pid_t holder = -1;
    const int release = HoldInAnotherProcess(path, holder);
    ASSERT_GE(release, 0);
    int waiting[2];
    ASSERT_EQ(pipe(waiting), 0);
    const pid_t waiter = fork();
    if (waiter == 0) {
      PlatformInstallSignals();
      [[maybe_unused]] ssize_t w = write(waiting[1], "w", 1);
      FileDescriptor held;
      const int err = OpenLocked(path, false, 0644, held);
      _exit(err == EINTR && !held.IsOpen() ? 0 : 1);
    }
    char c;
    ASSERT_EQ(read(waiting[0], &c, 1), 1);
    close(waiting[0]);
    close(waiting[1]);
    // The signal while the waiter sleeps between its tries for the lock.
    EXPECT_TRUE(WaitUntilAsleep(waiter, kSafetyNetMs));
    kill(waiter, signo);
    EXPECT_EQ(Reap(waiter), 0);
    close(release);
    EXPECT_EQ(Reap(holder), 0);
  }
}

}  // namespace
