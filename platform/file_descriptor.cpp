#include "platform/file_descriptor.h"

#include <unistd.h>

#include <cerrno>

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    Close();
    fd = other.Release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  const int saved = errno;
  Close();
  errno = saved;
}

int FileDescriptor::Release() {
  const int d = fd;
  fd = -1;
  return d;
}

int FileDescriptor::Close() {
  if (fd < 0) return 0;
  // After an interrupted close the descriptor is gone all the same (Linux):
  // closing it again could close one another thread has just opened.
  const int r = close(Release());
  return r == 0 || errno == EINTR ? 0 : errno;
}
