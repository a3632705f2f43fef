#include "platform/link_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/file_refusal.h"

namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel allows

std::string DirOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

LinkWalk FollowTrustedLinks(const std::string& path) {
  LinkWalk walk;
  std::string at = path;
  const uid_t self = geteuid();
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      walk.path = at;
      return walk;
    }
    const std::string dir = DirOf(at);
    struct stat ds {};
    const bool dirKnown = stat(dir.empty() ? "." : dir.c_str(), &ds) == 0;
    if (st.st_uid != self && (!dirKnown || st.st_uid != ds.st_uid)) {
      walk.err = EACCES;
      walk.link = at;
      walk.why = "a symbolic link owned by uid " + std::to_string(st.st_uid) +
                 ", neither this program's user nor the directory's owner";
      return walk;
    }
    char target[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), target, sizeof target);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) {
      walk.path = at;
      return walk;
    }
    const std::string to(target, static_cast<size_t>(n));
    at = to[0] == '/' ? to : dir + to;
  }
  walk.err = ELOOP;
  walk.link = path;
  walk.why = std::strerror(ELOOP);
  return walk;
}

RegularFile OpenThroughTrustedLinks(const std::string& path, int flags, mode_t mode, bool quiet) {
  const LinkWalk walk = FollowTrustedLinks(path);
  if (walk.err != 0) {
    if (!quiet) ReportFileRefusal(walk.link, walk.why);
    RegularFile out;
    out.err = walk.err;
    out.linkRefused = walk.why;
    errno = out.err;
    return out;
  }
  // The chain was checked; a link put at its end since then is not followed.
  RegularFile out = OpenRegularFile(walk.path, flags, false, mode);
  if (!out.IsOpen() && out.kind && !quiet && std::strcmp(out.kind, "a directory") != 0)
    ReportFileRefusal(walk.path, out.Why());
  errno = out.err;
  return out;
}
