// Choosing the caller's link from the command line.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/link.h"

namespace {
const LinkDriver* chosen = nullptr;
bool stdioChosen = false;

bool ParseFd(const char* text, int& fd) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!text[0] || *end || v < 0 || v > 65535) return false;
  fd = static_cast<int>(v);
  return true;
}
}  // namespace

const LinkDriver* LinkFromCommandLine() { return chosen ? chosen : DeviceLink(""); }
bool LinkUsesStdio() { return stdioChosen; }

int LinkParseOption(int argc, char** argv, int i) {
  const char* a = argv[i];
  if (std::strcmp(a, "--stdio") == 0) {
    chosen = StdioLink();
    stdioChosen = true;
    return 1;
  }
  const bool hasValue = i + 1 < argc;
  if (std::strcmp(a, "--device") == 0 && hasValue) {
    chosen = DeviceLink(argv[i + 1]);
    return 2;
  }
  int fd = -1;
  if ((std::strcmp(a, "--socket") == 0 || std::strcmp(a, "--telnet") == 0) && hasValue &&
      ParseFd(argv[i + 1], fd)) {
    chosen = SocketLink(fd, a[2] == 't');
    return 2;
  }
  return 0;
}
