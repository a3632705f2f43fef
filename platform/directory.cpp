/*
 * Thin wrappers over POSIX calls that list a directory and create, link, remove and sync names in
 * it, with most failures reported through the return value and errno.
 */
#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

DirectoryStream::DirectoryStream(const std::string& path) : dir(opendir(path.empty() ? "." : path.c_str())) {}

DirectoryStream::~DirectoryStream() {
  if (dir == nullptr) return;
  // closedir may change errno, and the caller may still need the value from an earlier failure.
  const int saved = errno;
  closedir(dir);
  errno = saved;
}

bool ListDirectory(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  DirectoryStream d(dir);
  if (!d.IsOpen()) return false;
  while (const dirent* e = d.Next()) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // Copied because the next readdir may overwrite the entry.
    names.emplace_back(e->d_name);
  }
  return true;
}

void SyncDirectory(const std::string& dir) {
  FileDescriptor d(open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.IsOpen()) fsync(d.fd);
}

int CreateTemporaryFile(const std::string& prefix, mode_t mode, FileDescriptor& file, std::string& path) {
  path = prefix + "XXXXXX";
  // mkostemp overwrites the six X's in place, so path then holds the name actually created.
  file = FileDescriptor(mkostemp(path.data(), O_CLOEXEC));
  if (!file.IsOpen()) return errno;
  // mkostemp makes the file for its owner alone.
  fchmod(file.fd, mode);
  return 0;
}

bool LinkNewName(const std::string& existing, const std::string& name) {
  // Both names must be on the same file system.
  return link(existing.c_str(), name.c_str()) == 0;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }
