// speed_anchor: the plain programs the door's figures are set beside, run by
// door_caller in the same run as the door, on the same kind of descriptor 3:
//
//   copy FILE  reads FILE and writes it to descriptor 3 in 4 KiB writes, as
//              a program that does nothing but copy the bytes would
//   door FILE  a bare C door: writes FILE (the screen the door draws) to
//              descriptor 3 as copy does, then waits for the caller to hang
//              up; it loads nothing but the C library, so exec to the screen
//              drawn costs what a door without a runtime of its own costs
//   poll       wakes 18.2 times a second (on the BIOS tick boundaries, as the
//              door's clock does) in a poll() on descriptor 3, doing nothing
//              else, until descriptor 3 is hung up
#include <poll.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int kLinkFd = 3;

int Copy(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(path);
    return 1;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const ssize_t w = write(kLinkFd, buf + at, static_cast<size_t>(n - at));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return 1;
      at += w;
    }
  }
  close(fd);
  return 0;
}

// Reads descriptor 3 until the caller hangs up.
int WaitForHangUp() {
  char b[256];
  for (;;) {
    const ssize_t n = read(kLinkFd, b, sizeof b);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
  }
}

int Door(const char* path) {
  const int r = Copy(path);
  return r != 0 ? r : WaitForHangUp();
}

// Milliseconds to the next of 18.2 ticks a second, counted from midnight.
int MsToNextTick() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const uint64_t ms = (static_cast<uint64_t>(ts.tv_sec) % 86400) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  const uint64_t next = ((ms * 182 / 10000 + 1) * 10000 + 181) / 182;
  return next > ms ? static_cast<int>(next - ms) : 1;
}

int Poll() {
  for (;;) {
    pollfd p{kLinkFd, POLLIN, 0};
    const int r = poll(&p, 1, MsToNextTick());
    if (r < 0 && errno != EINTR) return 1;
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLIN))) {
      char b;
      if (read(kLinkFd, &b, 1) <= 0) return 0;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "copy") == 0) return Copy(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "door") == 0) return Door(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "poll") == 0) return Poll();
  std::fprintf(stderr, "usage: speed_anchor copy FILE | door FILE | poll\n");
  return 2;
}
