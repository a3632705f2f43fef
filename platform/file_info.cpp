/*
 * Turns stat results into FileInfo records. The lookups by path and by descriptor share one
 * conversion, so a result from either can be compared with one from the other.
 */
#include "platform/file_info.h"

#include <sys/stat.h>

namespace {

void Describe(const struct stat& st, FileInfo& info) {
  info.regular = S_ISREG(st.st_mode);
  info.directory = S_ISDIR(st.st_mode);
  info.socket = S_ISSOCK(st.st_mode);
  info.link = S_ISLNK(st.st_mode);
  info.size = st.st_size;
  info.modified = st.st_mtime;
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
}

}  // namespace

bool PathInfo(const std::string& path, FileInfo& info, bool followLink) {
  // Reset first, so a failed lookup leaves the defaults and no identity from an earlier call.
  info = FileInfo{};
  struct stat st {};
  if ((followLink ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return false;
  Describe(st, info);
  return true;
}

bool DescriptorInfo(int fd, FileInfo& info) {
  info = FileInfo{};
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  Describe(st, info);
  return true;
}

bool ProgramFileInfo(FileInfo& info) { return PathInfo("/proc/self/exe", info); }

// Inode numbers are unique only within one device, so both must match.
bool SameFile(const FileInfo& a, const FileInfo& b) { return a.device == b.device && a.inode == b.inode; }
