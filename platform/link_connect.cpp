#include "platform/link_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// One address, non-blocking so that an address that never answers cannot
// hold the door past the deadline; errno (ETIMEDOUT at the deadline) when it
// fails.
FileDescriptor ConnectOne(const addrinfo& ai, int64_t deadlineMs) {
  FileDescriptor s(socket(ai.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol));
  if (!s.IsOpen()) return s;
  if (connect(s.fd, ai.ai_addr, ai.ai_addrlen) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return FileDescriptor();
    for (;;) {
      const int64_t left = deadlineMs - NowMs();
      if (left <= 0) {
        errno = ETIMEDOUT;
        return FileDescriptor();
      }
      pollfd p{s.fd, POLLOUT, 0};
      const int r = poll(&p, 1, static_cast<int>(left));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return FileDescriptor();
      if (r > 0) break;
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return FileDescriptor();
    if (err != 0) {
      errno = err;
      return FileDescriptor();
    }
  }
  // From here on the socket is read and written as a lent one is.
  const int flags = fcntl(s.fd, F_GETFL);
  if (flags != -1) fcntl(s.fd, F_SETFL, flags & ~O_NONBLOCK);
  return s;
}

std::string Reason(int err, int timeoutMs) {
  if (err == ETIMEDOUT) return "no answer within " + std::to_string(timeoutMs / 1000) + " seconds";
  if (err == ECONNREFUSED) return "connection refused (nothing listens there)";
  return std::strerror(err);
}

}  // namespace

bool SplitHostPort(const std::string& text, std::string& host, std::string& port) {
  size_t colon;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
    host = text.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    // A bare IPv6 address is ambiguous with its port: it wants brackets.
    if (host.find(':') != std::string::npos) return false;
  }
  port = text.substr(colon + 1);
  if (host.empty() || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long v = std::strtol(port.c_str(), nullptr, 10);
  return v >= 1 && v <= 65535;
}

FileDescriptor ConnectStream(const std::string& hostPort, int timeoutMs, std::string& fault) {
  std::string host, port;
  if (!SplitHostPort(hostPort, host, port)) {
    fault = "not HOST:PORT";
    return FileDescriptor();
  }
  const int64_t deadline = NowMs() + timeoutMs;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int gai = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (gai != 0) {
    fault = gai == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(gai);
    return FileDescriptor();
  }
  int err = EHOSTUNREACH;
  FileDescriptor s;
  for (const addrinfo* ai = found; ai != nullptr && !s.IsOpen(); ai = ai->ai_next) {
    s = ConnectOne(*ai, deadline);
    if (!s.IsOpen()) err = errno;
    if (NowMs() >= deadline) break;
  }
  freeaddrinfo(found);
  if (!s.IsOpen()) fault = Reason(err, timeoutMs);
  return s;
}
