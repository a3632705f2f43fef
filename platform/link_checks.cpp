#include "platform/link_checks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

bool HandedOver(int fd) {
  return !ProcessInherited.noted || std::binary_search(ProcessInherited.open.begin(), ProcessInherited.open.end(), fd);
}

// The kernel's terminal drivers and the device numbers each serves, one line
// apiece: name, device, major, minors ("64" or "0-1048575"), kind. Without
// the list (no /proc) any character device passes here, and the link's start
// refuses one that is no terminal.
bool ServedByTerminalDriver(dev_t device) {
  std::ifstream drivers("/proc/tty/drivers");
  if (!drivers) return true;
  std::string line;
  while (std::getline(drivers, line)) {
    std::istringstream fields(line);
    std::string name, node, minors;
    unsigned driverMajor = 0;
    if (!(fields >> name >> node >> driverMajor >> minors)) continue;
    unsigned low = 0, high = 0;
    const size_t dash = minors.find('-');
    std::istringstream lowText(minors.substr(0, dash));
    if (!(lowText >> low)) continue;
    high = low;
    if (dash != std::string::npos) {
      std::istringstream highText(minors.substr(dash + 1));
      if (!(highText >> high)) continue;
    }
    if (driverMajor == major(device) && minor(device) >= low && minor(device) <= high) return true;
  }
  return false;
}

}  // namespace

void NoteInheritedDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  ProcessInherited = InheritedRec{true, {}};
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (entry->d_name[0] == '.' || *end != '\0' || fd == own || fd < 0 || fd > INT_MAX) continue;
    ProcessInherited.open.push_back(static_cast<int>(fd));
  }
  closedir(dir);
  std::sort(ProcessInherited.open.begin(), ProcessInherited.open.end());
}

std::string ConnectedStreamFault(int fd) {
  const std::string what = "descriptor " + std::to_string(fd);
  struct stat st {};
  if (fd < 0 || !HandedOver(fd) || fcntl(fd, F_GETFD) == -1 || fstat(fd, &st) != 0) return what + " is not open";
  if (!S_ISSOCK(st.st_mode)) return what + " is not a socket";
  int type = 0, listening = 0;
  socklen_t len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM)
    return what + " is not a stream socket";
  len = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 && listening)
    return what + " is a listening socket, not a caller's connection";
  sockaddr_storage peer{};
  len = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0)
    return what + " is a socket with no caller connected";
  return "";
}

std::string TerminalDeviceFault(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISCHR(st.st_mode) || !ServedByTerminalDriver(st.st_rdev)) return "not a terminal device";
  if (access(path.c_str(), R_OK | W_OK) != 0) return std::strerror(errno);
  return "";
}
