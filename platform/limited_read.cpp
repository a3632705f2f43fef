#include "platform/limited_read.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/file_io.h"
#include "platform/regular_file.h"

int ReadLimitedFile(const std::string& path, size_t limit, bool followLink, std::string& bytes, std::string& why) {
  bytes.clear();
  RegularFile file = OpenRegularFile(path, O_RDONLY, followLink);
  if (!file.IsOpen()) {
    why = file.Why();
    return file.err != 0 ? file.err : EINVAL;
  }
  const off_t size = FileSizeOf(file.file);
  if (size < 0 || static_cast<size_t>(size) <= limit) {
    // One byte more than allowed tells a file that grew since its size was
    // taken.
    bytes.resize(limit + 1);
    const ssize_t n = ReadAt(file.file, 0, bytes.data(), bytes.size());
    if (n < 0) {
      const int err = errno;
      bytes.clear();
      why = std::strerror(err);
      return err;
    }
    bytes.resize(static_cast<size_t>(n));
    if (bytes.size() <= limit) return 0;
    bytes.clear();
  }
  why = std::strerror(EFBIG);
  return EFBIG;
}
