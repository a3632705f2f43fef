#include "door/echo_area.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/hostfs.h"

namespace {

constexpr const char* kTemporaryPrefix = ".quipwall-";

// "N.msg", N decimal without a sign; the case of ".msg" does not matter
// when reading.
bool MessageNumber(const char* name, uint32_t& number) {
  const size_t len = std::strlen(name);
  if (len < 5 || len > 14 || strcasecmp(name + len - 4, ".msg") != 0) return false;
  uint64_t n = 0;
  for (size_t i = 0; i + 4 < len; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    n = n * 10 + static_cast<uint64_t>(name[i] - '0');
  }
  if (n == 0 || n > UINT32_MAX) return false;
  number = static_cast<uint32_t>(n);
  return true;
}

std::string Reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

void SyncDirectory(const std::string& dir) {
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

// A temporary file in dir holding bytes, synced; its name in tmp. The name
// does not end in .msg, so no scanner takes it for a message.
bool WriteTemporary(const std::string& dir, const std::string& bytes, std::string& tmp, std::string& error) {
  tmp = dir + kTemporaryPrefix + "XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = Reason("cannot create a file in " + dir, errno);
    return false;
  }
  fchmod(fd, 0644);
  bool ok = HostWriteAll(fd, bytes) && fsync(fd) == 0;
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    error = Reason("cannot write " + tmp, err);
  }
  return ok;
}

}  // namespace

bool ListAreaMessages(const std::string& dir, std::vector<uint32_t>& numbers, std::string& error) {
  numbers.clear();
  DIR* d = opendir(dir.c_str());
  if (!d) {
    error = Reason("cannot read the area directory " + dir, errno);
    return false;
  }
  while (dirent* e = readdir(d)) {
    uint32_t n;
    if (MessageNumber(e->d_name, n) && n >= kFirstMessageNumber) numbers.push_back(n);
  }
  closedir(d);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return true;
}

bool WriteNewMessage(const std::string& dir, const std::string& bytes, uint32_t& number, std::string& error) {
  std::vector<uint32_t> existing;
  if (!ListAreaMessages(dir, existing, error)) return false;
  std::string tmp;
  if (!WriteTemporary(dir, bytes, tmp, error)) return false;
  uint32_t n = existing.empty() ? kFirstMessageNumber : std::max(existing.back() + 1, kFirstMessageNumber);
  for (;; ++n) {
    if (n == 0) {
      unlink(tmp.c_str());
      error = "no message number left in " + dir;
      return false;
    }
    const std::string name = dir + std::to_string(n) + ".msg";
    if (link(tmp.c_str(), name.c_str()) == 0) break;
    if (errno != EEXIST) {
      error = Reason("cannot create " + name, errno);
      unlink(tmp.c_str());
      return false;
    }
  }
  unlink(tmp.c_str());
  SyncDirectory(dir);
  number = n;
  return true;
}

void RemoveLeftovers(const std::string& dir, int minAgeSeconds) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  const time_t now = time(nullptr);
  const size_t prefix = std::strlen(kTemporaryPrefix);
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, kTemporaryPrefix, prefix) != 0) continue;
    const std::string path = dir + e->d_name;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= minAgeSeconds)
      unlink(path.c_str());
  }
  closedir(d);
}
