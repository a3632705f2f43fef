// The exclusive lock that writers of a shared file take before they change
// it, one process at a time (a POSIX record lock on the whole file: it goes
// with the descriptor's close or the process's end, crash or not).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/file_descriptor.h"

// How a wait for a lock that another process holds passes: the lock is tried
// without blocking, and between tries `pause` waits a moment (about a clock
// tick) and says 0 to try again, or the errno to give up with. A program's
// session installs one that runs its own waits, so that the wait ends as all
// its others do.
struct LockWaiter {
  int (*pause)(void* user) = nullptr;
  void* user = nullptr;
};

// The wait of a program without a session: a tick's sleep that gives up with
// EINTR once a termination signal has come (one PlatformInstallSignals
// catches; without that, the signal's own action ends the program).
LockWaiter PlainLockWaiter();

// Takes the exclusive lock on the open file (which must be open for
// writing), waiting while another process holds it: 0, the errno of the
// failure, or what the waiter gave up with.
int LockExclusive(const FileDescriptor& file, const LockWaiter& waiter = PlainLockWaiter());

// Opens the file at a native path for reading and writing (created with mode
// when create is set and it is missing; only a regular file, through trusted
// links only: platform/link_trust.h), waits for its exclusive lock and
// hands the descriptor over in held. A writer that replaces the file by
// renaming a new one over it does so under this lock; when that happened
// while we waited, the lock is on the old file, so the new one is opened and
// locked in its place. 0, or the errno of the open or the lock (or what the
// waiter gave up with); held is then closed.
int OpenLocked(const std::string& path, bool create, mode_t mode, FileDescriptor& held,
               const LockWaiter& waiter = PlainLockWaiter());

// How long a writer with somebody waiting on it waits for a lock before it
// gives up: 30 seconds; the environment variable QUIP_TEST_LOCK_SECONDS (for
// tests only) sets another number of seconds.
uint32_t LockGiveUpMs();
