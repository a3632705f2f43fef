/*
 * Takes whole-file write locks by trying without blocking, with a callback waiting between tries
 * that can give up with an errno. Opening by path also checks, once the lock is won, that the path
 * still names the locked file.
 */
#include "platform/file_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file_info.h"
#include "platform/link_trust.h"
#include "platform/wait.h"

namespace {

// About a clock tick: short enough that a freed lock is taken at once, long
// enough that a wait of many seconds costs nothing.
constexpr int kPlainPauseMs = 50;

int PlainPause(void*) {
  const WaitResult woke = PlatformWaitOn(nullptr, 0, kPlainPauseMs, false);
  return woke.signal ? EINTR : 0;
}

}  // namespace

LockWaiter PlainLockWaiter() { return LockWaiter{PlainPause, nullptr}; }

int LockExclusive(const FileDescriptor& file, const LockWaiter& waiter) {
  // Start and length stay zero; a zero length reaches the file's end however far it grows.
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  for (;;) {
    if (fcntl(file.fd, F_SETLK, &lk) == 0) return 0;
    if (errno == EINTR) continue;
    // Another process holds it (POSIX allows either answer).
    if (errno != EAGAIN && errno != EACCES) return errno;
    const LockWaiter& w = waiter.pause ? waiter : PlainLockWaiter();
    if (const int err = w.pause(w.user); err != 0) return err;
  }
}

int OpenLocked(const std::string& path, bool create, mode_t mode, FileDescriptor& held, const LockWaiter& waiter) {
  // Comes first because closing any descriptor of a file drops the process's POSIX locks on it: a
  // later close could lose the new lock.
  held.Close();
  for (;;) {
    RegularFile opened = OpenThroughTrustedLinks(path, O_RDWR | (create ? O_CREAT : 0), mode);
    if (!opened.IsOpen()) return opened.err;
    FileDescriptor file = std::move(opened.file);
    if (const int err = LockExclusive(file, waiter); err != 0) return err;
    FileInfo locked, now;
    // On a mismatch, or when the path is gone, `file` closes as the round ends, releasing the
    // stale lock.
    if (DescriptorInfo(file.fd, locked) && PathInfo(path, now) && SameFile(locked, now)) {
      held = std::move(file);
      return 0;
    }
  }
}

uint32_t LockGiveUpMs() {
  constexpr uint32_t kDefaultMs = 30000;
  const char* text = std::getenv("QUIP_TEST_LOCK_SECONDS");
  if (!text || !*text) return kDefaultMs;
  char* end = nullptr;
  const unsigned long seconds = std::strtoul(text, &end, 10);
  // "5" gives 5000; "5s", "0" and "3601" keep 30000.
  if (*end != '\0' || seconds == 0 || seconds > 3600) return kDefaultMs;
  return static_cast<uint32_t>(seconds * 1000);
}
