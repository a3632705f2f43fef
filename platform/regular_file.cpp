#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

const char* FileKindText(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

std::string RegularFile::Why() const {
  if (!linkRefused.empty()) return linkRefused;
  if (kind) return std::string("it is ") + kind + ", not a regular file";
  return std::strerror(err);
}

RegularFile OpenRegularFile(const std::string& path, int flags, bool followLink, mode_t mode) {
  RegularFile out;
  const bool truncate = (flags & O_TRUNC) != 0;
  // O_NONBLOCK: the open of a FIFO with no writer, or of a modem line
  // waiting for carrier, returns at once instead of waiting for ever.
  const int openFlags = (flags & ~O_TRUNC) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW);
  FileDescriptor file(open(path.c_str(), openFlags, mode));
  if (!file.IsOpen()) {
    out.err = errno;
    struct stat st {};
    // ELOOP for a link not followed; ENXIO for a FIFO without a reader
    // opened for writing; EISDIR, EWOULDBLOCK... all say what is there.
    // ENOENT: nothing is there to name (a dangling link not followed is
    // ELOOP, and one followed is no kind to report).
    if (out.err != ENOENT && lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
        (!followLink || !S_ISLNK(st.st_mode)))
      out.kind = FileKindText(st.st_mode);
    errno = out.err;
    return out;
  }
  struct stat st {};
  if (fstat(file.fd, &st) != 0) {
    out.err = errno;
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    out.kind = FileKindText(st.st_mode);
    out.err = EINVAL;
    errno = out.err;
    return out;
  }
  // Regular files ignore O_NONBLOCK, but a descriptor handed on (to a
  // child, a lock wait) carries no surprise. F_SETFL takes the status flags
  // the open was given (O_APPEND) and ignores the rest, so they need no
  // F_GETFL first.
  fcntl(file.fd, F_SETFL, openFlags & ~O_NONBLOCK);
  if (truncate && (flags & O_ACCMODE) != O_RDONLY && ftruncate(file.fd, 0) != 0) {
    out.err = errno;
    return out;
  }
  out.file = std::move(file);
  return out;
}
