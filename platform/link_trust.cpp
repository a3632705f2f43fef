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
  // Most names are no link: opened without following one, they need no walk
  // of a chain. Only a link at the name (ELOOP) has its chain checked, and
  // the chain's end is then opened without following one more, so a link
  // put there since is not followed either.
  RegularFile out = OpenRegularFile(path, flags, false, mode);
  std::string at = path;
  if (!out.IsOpen() && out.err == ELOOP) {
    const LinkWalk walk = FollowTrustedLinks(path);
    if (walk.err != 0) {
      if (!quiet) ReportFileRefusal(walk.link, walk.why);
      out = RegularFile();
      out.err = walk.err;
      out.linkRefused = walk.why;
      errno = out.err;
      return out;
    }
    // A name that is no link (ELOOP from the directories above it) keeps
    // what its open found.
    if (walk.path != path) {
      at = walk.path;
      out = OpenRegularFile(at, flags, false, mode);
    }
  }
  if (!out.IsOpen() && out.kind && !quiet && std::strcmp(out.kind, "a directory") != 0)
    ReportFileRefusal(at, out.Why());
  errno = out.err;
  return out;
}
