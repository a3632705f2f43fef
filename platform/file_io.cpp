/*
 * Wraps the read and write system calls, which may move fewer bytes than asked or be interrupted
 * by a signal. The loops repeat until the request is met, the file ends or an error comes. Calls
 * that take an offset leave the descriptor's position alone, while the plain reads advance it.
 */
#include "platform/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

ssize_t ReadAt(const FileDescriptor& file, off_t at, void* buf, size_t size) {
  size_t done = 0;
  while (done < size) {
    // Buffer and offset advance together: with 300 of 1000 bytes read from offset 50, the next
    // call asks for 700 at 350.
    const ssize_t n = pread(file.fd, static_cast<char*>(buf) + done, size - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool ReadAllAt(const FileDescriptor& file, off_t at, void* buf, size_t size) {
  return ReadAt(file, at, buf, size) == static_cast<ssize_t>(size);
}

ssize_t ReadNext(const FileDescriptor& file, void* buf, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = read(file.fd, static_cast<char*>(buf) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // The position has already moved past whatever earlier rounds read.
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool ReadToEnd(const FileDescriptor& file, std::string& out) {
  out.clear();
  char buf[8192];
  for (;;) {
    const ssize_t n = read(file.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // What was read before the error stays in out.
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

bool WriteAllAt(const FileDescriptor& file, off_t at, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = pwrite(file.fd, data.data() + done, data.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

int SyncFile(const FileDescriptor& file) {
  if (fsync(file.fd) != 0 && errno != EINVAL) return errno;
  return 0;
}

off_t FileSizeOf(const FileDescriptor& file) {
  struct stat st {};
  if (fstat(file.fd, &st) != 0) return -1;
  return st.st_size;
}
