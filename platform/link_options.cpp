// Choosing the caller's link from the command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host_options.h"
#include "platform/link.h"

HostOptionsRec HostOptions;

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
bool LinkNamedOnCommandLine() { return chosen != nullptr; }
bool LinkUsesStdio() { return stdioChosen; }
void LinkSetCallerOnStdio() { stdioChosen = true; }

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
    // inetd and its kin hand the caller over as standard input and output.
    if (fd <= 1) stdioChosen = true;
    return 2;
  }
  if (std::strcmp(a, "--door32") == 0 && hasValue) {
    HostOptions.door32Path = argv[i + 1];
    return 2;
  }
  if (std::strcmp(a, "--log") == 0 && hasValue) {
    HostOptions.logPath = argv[i + 1];
    return 2;
  }
  if (std::strcmp(a, "--telnet-negotiated") == 0) {
    HostOptions.telnetAsk = HostOptionsRec::TelnetAsk::Never;
    return 1;
  }
  if (std::strcmp(a, "--telnet-ask") == 0) {
    HostOptions.telnetAsk = HostOptionsRec::TelnetAsk::Always;
    return 1;
  }
  if (std::strcmp(a, "--charset") == 0 && hasValue) {
    const std::string v = argv[i + 1];
    if (v == "cp437") {
      HostOptions.charset = CallerCharset::Cp437;
    } else if (v == "utf8" || v == "utf-8") {
      HostOptions.charset = CallerCharset::Utf8;
    } else if (v == "auto") {
      HostOptions.charset = CallerCharset::Auto;
    } else {
      std::fprintf(stderr, "quipwall: --charset takes cp437, utf8 or auto, not \"%s\"\n", v.c_str());
      std::exit(2);
    }
    return 2;
  }
  return 0;
}
