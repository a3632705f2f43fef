// Where the caller is, as far as the link can tell, for the log.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/link.h"

namespace {

std::string PeerOf(int fd) {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  if (fd < 0 || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return "";
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
    if (!inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text)) return "";
  } else if (peer.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&peer);
    // An IPv4 caller on a dual-stack listener is shown as IPv4.
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
      if (!inet_ntop(AF_INET, v6->sin6_addr.s6_addr + 12, text, sizeof text)) return "";
    } else if (!inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text)) {
      return "";
    }
  } else {
    return "";  // a Unix socket's peer is the host, not the caller
  }
  return text;
}

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// The same terminal device as standard input.
bool IsStdinTerminal(const char* path) {
  struct stat named {
  }, in{};
  return stat(path, &named) == 0 && fstat(STDIN_FILENO, &in) == 0 && S_ISCHR(named.st_mode) && S_ISCHR(in.st_mode) &&
         named.st_rdev == in.st_rdev;
}

// The client's address sshd puts first in SSH_CLIENT ("ADDRESS PORT PORT"),
// taken only when it looks like a numeric address. A session with a terminal
// has SSH_TTY too: naming another terminal than the caller's, both came with
// the environment of whoever started the host (a sysop logged in by SSH),
// and say nothing of this caller.
std::string SshClient() {
  const char* value = std::getenv("SSH_CLIENT");
  if (value == nullptr) return "";
  const char* tty = std::getenv("SSH_TTY");
  if (tty != nullptr && !IsStdinTerminal(tty)) return "";
  std::string text(value);
  text = text.substr(0, text.find(' '));
  if (text.empty() || text.size() > 45 || text.find_first_not_of("0123456789abcdefABCDEF.:") != std::string::npos)
    return "";
  return text;
}

}  // namespace

std::string LinkCallerAddress(const LinkHandle& link) {
  if (link.dialled) return "";
  if (link.givenFd >= 0) return PeerOf(link.givenFd);
  if (!link.devicePath.empty()) return DeviceIsOwnTerminal(link.devicePath) ? SshClient() : "";
  if (link.driver == StdioLink().driver) return IsSocket(STDIN_FILENO) ? PeerOf(STDIN_FILENO) : SshClient();
  return "";
}
