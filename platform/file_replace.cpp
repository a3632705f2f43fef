#include "platform/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/directory.h"
#include "platform/file_io.h"
#include "platform/file_refusal.h"
#include "platform/hostfs.h"
#include "platform/link_trust.h"

namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel allows
constexpr int kNameAttempts = 100;
constexpr size_t kRandomDigits = 16;
constexpr const char* kTempSuffix = ".tmp";

// Directory part with its separator ("" for the current directory) and the name.
std::string DirOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// 64 bits nobody can predict; getrandom does not fail for so few bytes once
// the system is up, and the exclusive create keeps even a guessed name safe.
// `attempt` (the how-manieth name for one file) tells apart names made
// within one clock reading.
uint64_t RandomBits(uint64_t attempt) {
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, 0) == static_cast<ssize_t>(sizeof bits)) return bits;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<uint64_t>(now.tv_nsec) << 20) ^ static_cast<uint64_t>(now.tv_sec) ^ ((attempt + 1) << 40) ^
         static_cast<uint64_t>(getpid());
}

std::string Hex(uint64_t bits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(kRandomDigits, '0');
  for (size_t i = kRandomDigits; i-- > 0; bits >>= 4) out[i] = kDigits[bits & 15];
  return out;
}

// "<name>.<pid>.<16 hex digits>.tmp"
std::string TempName(const std::string& name, int attempt) {
  return name + "." + std::to_string(getpid()) + "." + Hex(RandomBits(static_cast<uint64_t>(attempt))) + kTempSuffix;
}

// The writer's process number when entry is a temporary name of ours for
// name, else 0.
pid_t TempWriter(std::string_view entry, const std::string& name) {
  if (entry.size() <= name.size() + 1 || entry.substr(0, name.size()) != name || entry[name.size()] != '.') return 0;
  std::string_view rest = entry.substr(name.size() + 1);
  const size_t suffix = std::string_view(kTempSuffix).size();
  if (rest.size() < suffix || rest.substr(rest.size() - suffix) != kTempSuffix) return 0;
  rest.remove_suffix(suffix);
  const size_t dot = rest.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot > 10) return 0;
  const std::string_view digits = rest.substr(dot + 1);
  if (digits.size() != kRandomDigits) return 0;
  for (char c : digits)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
  int64_t pid = 0;
  for (char c : rest.substr(0, dot)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

bool WriterIsGone(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

// The temporary file takes the place of `old`: its owner where allowed (a
// process that is not root may only pick a group it belongs to), its group,
// then its mode (after the owner, which clears set-id bits).
int TakeOverAttributes(int fd, const struct stat& old) {
  struct stat now {};
  if (fstat(fd, &now) != 0) return errno;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid) {
      [[maybe_unused]] int ignored = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
  }
  if (fchmod(fd, old.st_mode & 07777) != 0) return errno;
  return 0;
}

// Puts the temporary file in the place of the regular file at target, and
// removes the old one. A rename over a file makes ext4 write the new file's
// data out at once (it guards replace-by-rename that way); an exchange of
// the two names does not, which spares a file nobody needs after a crash a
// disk write each time it is replaced. Either way the name always holds the
// old file or the new one. Where the file system cannot exchange names, and
// when what was swapped out is no regular file any more (it changed since
// it was looked at), the names go back and a rename does it as before.
int ExchangeForRegularFile(const std::string& temp, const std::string& target) {
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return errno;
  } else {
    struct stat swapped {};
    if (lstat(temp.c_str(), &swapped) == 0 && S_ISREG(swapped.st_mode)) {
      unlink(temp.c_str());
      return 0;
    }
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) return errno;
  }
  return rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string ResolveFileLink(const std::string& path) {
  std::string at = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    char target[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), target, sizeof target);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) return at;
    const std::string to(target, static_cast<size_t>(n));
    at = to[0] == '/' ? to : DirOf(at) + to;
  }
  errno = ELOOP;
  return {};
}

int ReplaceFile(const std::string& path, std::string_view data, const ReplaceOptions& options) {
  std::string target = path;
  if (options.followLink) {
    const LinkWalk walk = FollowTrustedLinks(path);
    if (walk.err != 0) {
      ReportFileRefusal(walk.link, walk.why);
      return walk.err;
    }
    target = walk.path;
  }
  const std::string name = NameOf(target);
  if (name.empty()) return EISDIR;
  const std::string dir = DirOf(target);

  struct stat old {};
  const bool replacing = lstat(target.c_str(), &old) == 0 && !S_ISLNK(old.st_mode);
  // The rename would pass a read-only file by; it stays protected.
  if (replacing && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;

  std::string temp;
  FileDescriptor file;
  for (int attempt = 0; attempt < kNameAttempts && !file.IsOpen(); ++attempt) {
    temp = dir + TempName(name, attempt);
    file.fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.newMode);
    if (!file.IsOpen() && errno != EEXIST) return errno;
  }
  if (!file.IsOpen()) return EEXIST;

  int err = 0;
  if (!HostWriteAll(file.fd, data)) err = errno;
  if (err == 0 && replacing) err = TakeOverAttributes(file.fd, old);
  // Some file systems cannot sync a file (EINVAL): there is nothing more to do.
  if (err == 0 && options.durable) err = SyncFile(file);
  if (const int closed = file.Close(); err == 0) err = closed;
  // A synced file has no data left to write: a rename over the old one
  // costs nothing more.
  if (err == 0) {
    if (replacing && S_ISREG(old.st_mode) && !options.durable)
      err = ExchangeForRegularFile(temp, target);
    else if (rename(temp.c_str(), target.c_str()) != 0)
      err = errno;
  }
  if (err != 0) {
    unlink(temp.c_str());
    return err;
  }
  // The rename itself must reach the disk too.
  if (options.durable) SyncDirectory(dir);
  return 0;
}

int RemoveLeftoverTemporaries(const std::string& path) {
  // Nothing is removed where a link nobody trusts points.
  const std::string target = FollowTrustedLinks(path).path;
  const std::string name = NameOf(target);
  if (name.empty()) return 0;
  const std::string dir = DirOf(target);
  DirectoryStream d(dir);
  if (!d.IsOpen()) return 0;
  int removed = 0;
  while (const dirent* e = d.Next()) {
    const pid_t writer = TempWriter(e->d_name, name);
    if (writer == 0 || !WriterIsGone(writer)) continue;
    struct stat st {};
    if (fstatat(dirfd(d.dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlinkat(dirfd(d.dir), e->d_name, 0) == 0) ++removed;
  }
  return removed;
}
