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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_descriptor.h"
#include "platform/file_io.h"

namespace {

bool HandedOver(const Inherited& inherited, int fd) {
  return !inherited.noted || std::binary_search(inherited.open.begin(), inherited.open.end(), fd);
}

// The kernel's terminal drivers and the device numbers each serves, one line
// apiece: name, device, major, minors ("64" or "0-1048575"), kind. Without
// the list (no /proc) any character device passes here, and the link's start
// refuses one that is no terminal.
bool ServedByTerminalDriver(dev_t device) {
  // Read with the C library: the streams would bring the C++ locales into
  // every start of the program.
  FileDescriptor drivers(open("/proc/tty/drivers", O_RDONLY | O_CLOEXEC));
  std::string list;
  if (!drivers.IsOpen() || !ReadToEnd(drivers, list)) return true;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    const std::string line = list.substr(at, end - at);
    at = end + 1;
    unsigned driverMajor = 0;
    char minors[64];
    if (std::sscanf(line.c_str(), "%*s %*s %u %63s", &driverMajor, minors) != 2) continue;
    char* after = nullptr;
    const unsigned long low = std::strtoul(minors, &after, 10);
    if (after == minors) continue;
    unsigned long high = low;
    if (*after == '-') {
      const char* from = after + 1;
      high = std::strtoul(from, &after, 10);
      if (after == from) continue;
    }
    if (driverMajor == major(device) && minor(device) >= low && minor(device) <= high) return true;
  }
  return false;
}

}  // namespace

void NoteInheritedDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  ProcessInherited = Inherited{true, {}};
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
  if (fd < 0 || !HandedOver(ProcessInherited, fd) || fcntl(fd, F_GETFD) == -1 || fstat(fd, &st) != 0)
    return what + " is not open";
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
