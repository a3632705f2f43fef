#include "platform/hostfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/directory.h"
#include "platform/file_info.h"
#include "platform/file_io.h"
#include "platform/link_trust.h"

namespace {

bool HasDrive(std::string_view p);

std::string MapSeparators(std::string_view path) {
  std::string p(path);
  if (HasDrive(p)) p.erase(0, 2);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// The entry of dir whose name equals name whatever its case, for a name not
// there as spelled; name itself when nothing matches.
std::string FindInDirectory(const std::string& dir, const std::string& name) {
  DirectoryStream d(dir);
  if (!d.IsOpen()) return name;
  while (const dirent* e = d.Next())
    if (strcasecmp(e->d_name, name.c_str()) == 0) return e->d_name;
  return name;
}

// The entry of dir whose name equals name whatever its case; name itself when
// it exists as spelled or nothing matches.
std::string MatchEntry(const std::string& dir, const std::string& name) {
  std::string exact = (dir.empty() ? "" : dir + "/") + name;
  struct stat st {};
  if (name == "." || name == ".." || lstat(exact.c_str(), &st) == 0) return name;
  return FindInDirectory(dir, name);
}

bool HasDrive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

int AccessFlags(HostAccess access) {
  switch (access) {
    case HostAccess::Read: return O_RDONLY;
    case HostAccess::ReadWrite: return O_RDWR;
    case HostAccess::Create: return O_WRONLY | O_CREAT | O_TRUNC;
    case HostAccess::Append: return O_WRONLY | O_CREAT | O_APPEND;
  }
  return O_RDONLY;
}

// The opened file's descriptor, or one that is not open with errno set.
FileDescriptor DescriptorOf(RegularFile file) {
  const int err = file.err;
  FileDescriptor out = std::move(file.file);
  errno = err;
  return out;
}

FileDescriptor OpenMapped(std::string_view path, HostAccess access) { return DescriptorOf(HostOpen(path, access)); }

}  // namespace

// Builds the path from the left, because each directory must have its real name before the next
// component can be looked up in it. With RA and NODE1 on disk, "C:\ra\node1" goes from "/" to
// "/RA" to "/RA/NODE1".
std::string HostNativePath(std::string_view path) {
  std::string p = MapSeparators(path);
  if (p.empty()) return p;
  bool absolute = p[0] == '/';
  std::string out = absolute ? "/" : "";
  std::string dir = absolute ? "/" : "";
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string comp = p.substr(i, j - i);
    // Doubled and leading slashes give empty components, which are dropped.
    if (!comp.empty()) {
      std::string real = MatchEntry(dir == "/" ? "/" : (dir.empty() ? "" : dir), comp);
      if (dir.empty()) {
        dir = real;
      } else if (dir == "/") {
        dir = "/" + real;
      } else {
        dir += "/" + real;
      }
    }
    i = j + 1;
  }
  out = dir;
  // The loop loses a trailing slash, so it is put back here.
  if (p.back() == '/' && !out.empty() && out.back() != '/') out += '/';
  return out;
}

std::string HostDirectories::NativePath(std::string_view path) {
  const std::string p = MapSeparators(path);
  const size_t slash = p.rfind('/');
  // A file in the current directory or at the root has no directory to look up.
  if (p.empty() || p[0] != '/' || slash == 0) return HostNativePath(p);
  std::string dir = p.substr(0, slash);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::string name = p.substr(slash + 1);
  const Known* found = nullptr;
  for (const Known& k : known_)
    if (k.host == dir) found = &k;
  if (!found) {
    std::string native = HostNativePath(dir);
    struct stat st {};
    if (native.empty() || stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return HostNativePath(p);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    known_.push_back(Known{dir, std::move(native)});
    found = &known_.back();
  }
  const std::string& native = found->native;
  const std::string prefix = native == "/" ? native : native + "/";
  if (name.empty()) return prefix;
  // Only the last component is looked up: what HostNativePath makes of it.
  return prefix + MatchEntry(native, name);
}

std::string HostFindName(std::string_view path) {
  std::string native = HostNativePath(path);
  FileInfo info;
  return !native.empty() && PathInfo(native, info, false) ? native : std::string();
}

namespace {

RegularFile OpenNative(const std::string& native, HostAccess access, bool quiet) {
  RegularFile file = OpenThroughTrustedLinks(native, AccessFlags(access), 0644, quiet);
  if (access == HostAccess::Read && file.kind && std::strcmp(file.kind, "a directory") == 0) {
    // A directory cannot hang a reader: it opens as it always did, and its
    // first read fails (EISDIR), which callers already take for the DOS
    // refusal to open one.
    file.kind = nullptr;
    file.file = FileDescriptor(open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    file.err = file.IsOpen() ? 0 : errno;
  }
  errno = file.err;
  return file;
}

bool ReadOpened(const RegularFile& file, std::string& out, std::string* why) {
  if (!file.IsOpen()) {
    if (why) *why = file.Why();
    errno = file.err;
    return false;
  }
  if (ReadToEnd(file.file, out)) return true;
  const int err = errno;
  if (why) *why = std::strerror(err);
  errno = err;
  return false;
}

}  // namespace

namespace {

// The directory part of a host path (separators mapped) up to its last
// separator, and the last name; false when the last part is no plain name
// to look up ("", ".", "..") or the directory part would be mapped again.
bool SplitLastName(const std::string& mapped, std::string& dirPart, std::string& name) {
  const size_t slash = mapped.rfind('/');
  dirPart = slash == std::string::npos ? std::string() : mapped.substr(0, slash + 1);
  name = slash == std::string::npos ? mapped : mapped.substr(slash + 1);
  return !name.empty() && name != "." && name != ".." && !HasDrive(dirPart);
}

// An open that creates nothing tries the name as spelled first: a file of
// that spelling is what the case match finds anyway, so the directory is
// read only for a name that is not there as spelled. An open that may create
// matches first, so that it replaces a file spelled in another case.
template <typename NativeOf>
RegularFile OpenLookingUpLast(std::string_view path, HostAccess access, bool quiet, NativeOf nativeOf) {
  const bool creates = access == HostAccess::Create || access == HostAccess::Append;
  std::string dirPart, name;
  if (creates || !SplitLastName(MapSeparators(path), dirPart, name)) return OpenNative(nativeOf(path), access, quiet);
  const std::string prefix = dirPart.empty() ? std::string() : nativeOf(dirPart);
  RegularFile file = OpenNative(prefix + name, access, quiet);
  if (file.IsOpen() || file.err != ENOENT) return file;
  std::string dir = prefix;
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::string match = FindInDirectory(dir, name);
  if (match == name) {
    errno = file.err;
    return file;
  }
  return OpenNative(prefix + match, access, quiet);
}

}  // namespace

RegularFile HostOpen(std::string_view path, HostAccess access, bool quiet) {
  return OpenLookingUpLast(path, access, quiet, [](std::string_view p) { return HostNativePath(p); });
}

RegularFile HostOpen(HostDirectories& dirs, std::string_view path, HostAccess access, bool quiet) {
  return OpenLookingUpLast(path, access, quiet, [&dirs](std::string_view p) { return dirs.NativePath(p); });
}

FileDescriptor HostOpenRead(std::string_view path) { return OpenMapped(path, HostAccess::Read); }
FileDescriptor HostOpenRead(HostDirectories& dirs, std::string_view path) {
  return DescriptorOf(HostOpen(dirs, path, HostAccess::Read));
}
FileDescriptor HostOpenReadWrite(std::string_view path) { return OpenMapped(path, HostAccess::ReadWrite); }
FileDescriptor HostCreate(std::string_view path) { return OpenMapped(path, HostAccess::Create); }
FileDescriptor HostOpenAppend(std::string_view path) { return OpenMapped(path, HostAccess::Append); }

bool HostExists(std::string_view path) {
  struct stat st {};
  std::string dirPart, name;
  if (!SplitLastName(MapSeparators(path), dirPart, name)) return stat(HostNativePath(path).c_str(), &st) == 0;
  // A name there as spelled is what the case match would find: its
  // directory is read only for a name that is not.
  const std::string prefix = dirPart.empty() ? std::string() : HostNativePath(dirPart);
  if (stat((prefix + name).c_str(), &st) == 0) return true;
  std::string dir = prefix;
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return stat((prefix + MatchEntry(dir, name)).c_str(), &st) == 0;
}

// unlink removes a symbolic link itself, not its target.
bool HostDelete(std::string_view path) { return unlink(HostNativePath(path).c_str()) == 0; }

bool HostReadFile(std::string_view path, std::string& out, std::string* why) {
  out.clear();
  return ReadOpened(HostOpen(path, HostAccess::Read, why != nullptr), out, why);
}

bool HostReadFile(HostDirectories& dirs, std::string_view path, std::string& out, std::string* why) {
  out.clear();
  return ReadOpened(HostOpen(dirs, path, HostAccess::Read, why != nullptr), out, why);
}

bool HostWriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool HostAppendAll(std::string_view path, std::string_view data) {
  const FileDescriptor file = HostOpenAppend(path);
  if (!file.IsOpen()) return false;
  // Taken before the first write; when it is -1 no cut is tried.
  const off_t before = FileSizeOf(file);
  size_t done = 0;
  int err = 0;
  while (done < data.size()) {
    const ssize_t n = write(file.fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // With 1000 bytes before and 300 of 500 written, a size of 1300 means the tail is ours and is
  // cut; 1340 means someone else appended, and it stays.
  if (err != 0 && done > 0 && before >= 0 && FileSizeOf(file) == before + static_cast<off_t>(done)) {
    [[maybe_unused]] int cut = ftruncate(file.fd, before);
  }
  // The size check and the cut may have changed errno, so the write's own error is put back.
  errno = err;
  return err == 0;
}

std::string HostProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink adds no terminating null; its count sets the length.
  return std::string(buf, static_cast<size_t>(n));
}

std::string HostCurrentDir() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return {};
  return buf;
}

bool HostChangeDir(std::string_view path) { return chdir(HostNativePath(path).c_str()) == 0; }
