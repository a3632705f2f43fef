#include "platform/file_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/file_info.h"

int LockExclusive(const FileDescriptor& file) {
  struct flock lk {};
  // Start and length stay 0, which covers the file to its end however far it grows.
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  for (;;) {
    if (fcntl(file.fd, F_SETLKW, &lk) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int OpenLocked(const std::string& path, bool create, mode_t mode, FileDescriptor& held) {
  // Closed before the new lock is taken: closing any descriptor of a file drops all the process's
  // record locks on it.
  held.Close();
  for (;;) {
    FileDescriptor file(open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), mode));
    if (!file.IsOpen()) return errno;
    if (const int err = LockExclusive(file); err != 0) return err;
    FileInfo locked, now;
    if (DescriptorInfo(file.fd, locked) && PathInfo(path, now) && SameFile(locked, now)) {
      held = std::move(file);
      return 0;
    }
  }
}
