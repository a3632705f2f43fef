// Choosing the caller's link from the command line.
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/link.h"

namespace {
// The link the command line named, if any.
struct ChosenLinkRec {
  bool named = false;
  LinkRec link;
  bool stdio = false;
};
ChosenLinkRec Chosen;

void Choose(LinkRec link) {
  Chosen.named = true;
  Chosen.link = std::move(link);
}

bool ParseFd(const char* text, int& fd) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!text[0] || *end || v < 0 || v > 65535) return false;
  fd = static_cast<int>(v);
  return true;
}
}  // namespace

LinkRec LinkFromCommandLine() { return Chosen.named ? Chosen.link : DeviceLink(""); }
bool LinkUsesStdio() { return Chosen.stdio; }

int LinkParseOption(int argc, char** argv, int i) {
  const char* a = argv[i];
  if (std::strcmp(a, "--stdio") == 0) {
    Choose(StdioLink());
    Chosen.stdio = true;
    return 1;
  }
  const bool hasValue = i + 1 < argc;
  if (std::strcmp(a, "--device") == 0 && hasValue) {
    Choose(DeviceLink(argv[i + 1]));
    return 2;
  }
  int fd = -1;
  if ((std::strcmp(a, "--socket") == 0 || std::strcmp(a, "--telnet") == 0) && hasValue &&
      ParseFd(argv[i + 1], fd)) {
    Choose(SocketLink(fd, a[2] == 't'));
    return 2;
  }
  return 0;
}
