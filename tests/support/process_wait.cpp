#include "process_wait.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The state letter of /proc/PID/stat (R running, S asleep, Z ended...);
// '?' when the process is gone.
char StateOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream text;
  text << in.rdbuf();
  const std::string stat = text.str();
  // The name in parentheses may hold anything, even ") ".
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// Whether one of the process's descriptors is the file at the (resolved)
// path.
bool HasOpen(int pid, const std::string& resolved) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
  DIR* dir = opendir(fds.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* e = readdir(dir)) {
    char target[PATH_MAX];
    const ssize_t n = readlink((fds + e->d_name).c_str(), target, sizeof target);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == resolved) found = true;
  }
  closedir(dir);
  return found;
}

template <typename Done>
bool Until(int timeoutMs, Done done) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

bool WaitUntilAsleep(int pid, int timeoutMs) {
  char state = 'R';
  const bool asleep = Until(timeoutMs, [&] {
    state = StateOf(pid);
    return state == 'S' || state == 'Z' || state == '?';
  });
  return asleep && state == 'S';
}

bool WaitUntilWaitingForLock(int pid, const std::string& path, int timeoutMs) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return false;
  char state = 'R';
  const bool waiting = Until(timeoutMs, [&] {
    state = StateOf(pid);
    return state == 'Z' || state == '?' || (state == 'S' && HasOpen(pid, resolved));
  });
  return waiting && state == 'S';
}

bool WaitUntilPeerHasRead(int fd, int timeoutMs) {
  return Until(timeoutMs, [fd] {
    // What this end has sent and the peer has not yet taken.
    int unread = 0;
    return ioctl(fd, SIOCOUTQ, &unread) == 0 && unread == 0;
  });
}

bool WaitUntilTerminalInputRead(const std::string& terminal, int timeoutMs) {
  // Its own descriptor of the terminal, never becoming this process's
  // controlling one; closed again, it leaves the terminal as it was.
  const int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = Until(timeoutMs, [fd] {
    int unread = 0;
    return ioctl(fd, FIONREAD, &unread) == 0 && unread == 0;
  });
  close(fd);
  return read;
}
