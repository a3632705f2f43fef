// The exclusive lock that writers of a shared file take before they change
// it, one process at a time (a POSIX record lock on the whole file: it goes
// with the descriptor's close or the process's end, crash or not).
#pragma once
#include <sys/types.h>

#include <string>

#include "platform/file_descriptor.h"

// Waits for the exclusive lock on the open file (which must be open for
// writing): 0, or the errno of the failure.
int LockExclusive(const FileDescriptor& file);

// Opens the file at a native path for reading and writing (created with mode
// when create is set and it is missing), waits for its exclusive lock and
// hands the descriptor over in held. A writer that replaces the file by
// renaming a new one over it does so under this lock; when that happened
// while we waited, the lock is on the old file, so the new one is opened and
// locked in its place. 0, or the errno of the open or the lock; held is then
// closed.
int OpenLocked(const std::string& path, bool create, mode_t mode, FileDescriptor& held);
