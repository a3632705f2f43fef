#include "door/wall_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kit/session/session_info.h"
#include "platform/halt.h"
#include "platform/hostfs.h"

WallStoreRec WallStore;

namespace {

const WallEntry kEmptyEntry{" ", "("};

// Writes the wall beside the real file and renames it over, so that a crash,
// a kill or a full disk at any moment leaves the old file or the new one,
// never a short one. Fails with the DOS error number, the old file intact.
void ReplaceWallFile(const WallStoreRec& store) {
  const std::string path = HostNativePath(WallFilePath());
  const std::string tmp = path + "." + std::to_string(getpid()) + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) RunError(DosErrorFromErrno(errno, true));
  bool ok = HostWriteAll(fd, FormatWall(store)) && fsync(fd) == 0;
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    RunError(DosErrorFromErrno(err, true));
  }
  // The rename itself must reach the disk too.
  std::string dir = path.substr(0, path.find_last_of('/') + 1);
  int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

// Opens QUIPWALL.DAT and takes the exclusive lock that every adding node
// takes. Another node may have renamed a new file into place while we waited
// for the lock; then the lock is on the old file and we start again.
int LockWallFile() {
  const std::string path = HostNativePath(WallFilePath());
  for (;;) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) RunError(DosErrorFromErrno(errno, true));
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    int r;
    while ((r = fcntl(fd, F_SETLKW, &lk)) == -1 && errno == EINTR) {
    }
    if (r == -1) {
      int err = errno;
      close(fd);
      RunError(DosErrorFromErrno(err, true));
    }
    struct stat held {}, now {};
    if (fstat(fd, &held) == 0 && stat(path.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
        held.st_dev == now.st_dev)
      return fd;
    close(fd);
  }
}

std::string ReadAll(int fd) {
  std::string bytes;
  char buf[4096];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      RunError(DosErrorFromErrno(errno, false));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return bytes;
}

}  // namespace

std::string WallFilePath() { return SessionInfo.HomeDir + kWallFileName; }

std::string FormatWall(const WallStoreRec& store) {
  std::string out;
  for (int i = 1; i <= kWallEntries; ++i) {
    out += store.entries[i].author + "\r\n";
    out += store.entries[i].line + "\r\n";
  }
  return out;
}

void ParseWall(std::string_view bytes, WallStoreRec& store) {
  size_t pos = 0;
  auto nextLine = [&bytes, &pos]() {
    size_t start = pos;
    // A line ends at its CR; a bare LF ends one too, so that a hand-edited
    // file with Unix line ends still loads line by line.
    while (pos < bytes.size() && bytes[pos] != '\r' && bytes[pos] != '\n') ++pos;
    std::string line(bytes.substr(start, pos - start).substr(0, 255));
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    return line;
  };
  for (int i = 1; i <= kWallEntries; ++i) {
    store.entries[i].author = nextLine();
    store.entries[i].line = nextLine();
  }
}

void CreateWallIfMissing() {
  int fd = HostOpenRead(WallFilePath());
  if (fd >= 0) {
    close(fd);
    return;
  }
  for (int i = 1; i <= kWallEntries; ++i) WallStore.entries[i] = kEmptyEntry;
  ReplaceWallFile(WallStore);
}

void LoadWall() {
  std::string bytes;
  if (!HostReadFile(WallFilePath(), bytes)) RunError(DosErrorFromErrno(errno, false));
  ParseWall(bytes, WallStore);
}

int LockWall() { return LockWallFile(); }

void UnlockWall(int lockFd) { close(lockFd); }

void AddWallEntriesLocked(int lockFd, const std::vector<WallEntry>& entries) {
  // Lines other nodes added since this node loaded the wall are kept.
  ParseWall(ReadAll(lockFd), WallStore);
  for (const WallEntry& e : entries) {
    WallStore.entries[12] = WallEntry{e.author.substr(0, 255), e.line.substr(0, 255)};
    for (int i = 1; i <= kWallEntries; ++i) WallStore.entries[i] = WallStore.entries[i + 1];
  }
  ReplaceWallFile(WallStore);
}

void AddWallEntry(std::string_view author, std::string_view coded) {
  int fd = LockWall();
  AddWallEntriesLocked(fd, {WallEntry{std::string(author), std::string(coded)}});
  UnlockWall(fd);
}
