// Choosing the caller's link from the command line. What is named is checked
// here, before the program opens anything of its own: a descriptor that is
// not open, or is no connected stream socket, and a device that is not
// there or not a terminal device, are command-line errors, never a reason to
// try another port.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/command_line.h"
#include "platform/file_descriptor.h"
#include "platform/file_io.h"
#include "platform/halt.h"
#include "platform/host_options.h"
#include "platform/link.h"
#include "platform/link_checks.h"
#include "platform/link_connect.h"
#include "platform/utf8_cp437.h"

namespace {

// A descriptor number as the host writes it: decimal digits only.
bool ParseFd(const std::string& text, int& fd) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v > 65535) return false;
  fd = static_cast<int>(v);
  return true;
}

void CheckConnectedStream(const std::string& option, int fd) {
  const std::string fault = ConnectedStreamFault(fd);
  if (!fault.empty()) CommandLineError(option + " " + std::to_string(fd) + ": " + fault);
}

void CheckDevice(const std::string& path) {
  const std::string fault = TerminalDeviceFault(path);
  if (!fault.empty()) CommandLineError("--device " + path + ": " + fault);
}

void CheckStdio() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO})
    if (fcntl(fd, F_GETFD) == -1)
      CommandLineError(std::string("--stdio: standard ") + (fd == STDIN_FILENO ? "input" : "output") + " is not open");
}

// A new link, not started, named as the chosen one: the choice itself is
// never started, so this is all there is to copy.
LinkHandle AsNamed(const LinkHandle& named) {
  LinkHandle link;
  link.driver = named.driver;
  link.givenFd = named.givenFd;
  link.telnet = named.telnet;
  link.devicePath = named.devicePath;
  link.dialled = named.dialled;
  return link;
}

// The caller's name for a session no drop file describes: at most a host's
// 35 characters, in code page 437 as the wall keeps names, and no control
// bytes (it goes into the log and onto the wall).
void TakeCallerName(const std::string& value) {
  const std::string name = HostTextToCp437(value);
  if (name.find_first_not_of(' ') == std::string::npos) CommandLineError("--caller needs a name");
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
      CommandLineError("--caller: a name holds no control characters");
  if (name.size() > 35) CommandLineError("--caller " + value + ": longer than 35 characters");
  const size_t first = name.find_first_not_of(' ');
  HostOptions.callerName = name.substr(first, name.find_last_not_of(' ') - first + 1);
}

void Choose(LinkChoice& choice, const std::string& option, LinkHandle link) {
  if (choice.chosen)
    CommandLineError(option + ": the link is already chosen by " + choice.named + "; name one link only");
  choice.chosen = true;
  choice.link = std::move(link);
  choice.named = option;
}

}  // namespace

namespace {

// The controlling terminal's device number, from /proc (its seventh field,
// tty_nr); 0 when the program has none.
dev_t ControllingTerminal() {
  // Read with the C library: the streams would bring the C++ locales into
  // every start of the program.
  FileDescriptor stat(open("/proc/self/stat", O_RDONLY | O_CLOEXEC));
  std::string all;
  if (!stat.IsOpen() || !ReadToEnd(stat, all)) return 0;
  // The command name, in parentheses, may hold blanks: the fields after it count.
  const size_t close = all.rfind(')');
  if (close == std::string::npos) return 0;
  std::string rest = all.substr(close + 1);
  long long nr = 0;
  char state = 0;
  long long ppid = 0, pgrp = 0, session = 0;
  if (std::sscanf(rest.c_str(), " %c %lld %lld %lld %lld", &state, &ppid, &pgrp, &session, &nr) != 5 || nr <= 0)
    return 0;
  const auto v = static_cast<unsigned long long>(nr);
  return makedev(static_cast<unsigned>((v >> 8) & 0xFFF), static_cast<unsigned>((v & 0xFF) | ((v >> 12) & 0xFFF00)));
}

}  // namespace

bool DeviceIsOwnTerminal(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  // /dev/tty is whatever terminal the program runs on.
  if (st.st_rdev == makedev(5, 0)) return true;
  const dev_t own = ControllingTerminal();
  if (own != 0 && st.st_rdev == own) return true;
  // The sysop's screen and keyboard are standard input, output and error.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat std {};
    if (fstat(fd, &std) == 0 && S_ISCHR(std.st_mode) && std.st_rdev == st.st_rdev) return true;
  }
  return false;
}

bool LinkOnOwnTerminal() {
  if (ProcessLinkChoice.stdioChosen) return true;
  return ProcessLinkChoice.chosen && !ProcessLinkChoice.link.devicePath.empty() &&
         DeviceIsOwnTerminal(ProcessLinkChoice.link.devicePath);
}

LinkHandle LinkFromCommandLine() { return ProcessLinkChoice.chosen ? AsNamed(ProcessLinkChoice.link) : DeviceLink(""); }
bool LinkNamedOnCommandLine() { return ProcessLinkChoice.chosen; }
bool LinkUsesStdio() { return ProcessLinkChoice.stdioChosen; }
void LinkSetCallerOnStdio() { ProcessLinkChoice.stdioChosen = true; }
std::string LinkNamed() { return ProcessLinkChoice.named; }

void LinkConnectNamed() {
  if (ProcessLinkChoice.dialTo.empty() || ProcessLinkChoice.dialled.IsOpen()) return;
  std::string fault;
  ProcessLinkChoice.dialled = ConnectStream(ProcessLinkChoice.dialTo, kConnectTimeoutMs, fault);
  if (!ProcessLinkChoice.dialled.IsOpen()) {
    std::fprintf(stderr, "%s: %s: %s\n", CommandLine.Program, ProcessLinkChoice.named.c_str(), fault.c_str());
    Halt(kLinkConnectExitCode);
  }
  ProcessLinkChoice.link.givenFd = ProcessLinkChoice.dialled.fd;
}

void LinkCloseDialled() {
  if (!ProcessLinkChoice.dialled.IsOpen()) return;
  // The host sees the end at once, whatever else of the program lingers.
  shutdown(ProcessLinkChoice.dialled.fd, SHUT_RDWR);
  ProcessLinkChoice.dialled.Close();
}

int LinkParseOption(int argc, char** argv, int i) {
  LinkChoice& choice = ProcessLinkChoice;
  const char* a = argv[i];
  if (std::strcmp(a, "--telnet-negotiated") == 0) {
    HostOptions.telnetAsk = HostOptionValues::TelnetAsk::Never;
    return 1;
  }
  if (std::strcmp(a, "--telnet-ask") == 0) {
    HostOptions.telnetAsk = HostOptionValues::TelnetAsk::Always;
    return 1;
  }
  if (std::strcmp(a, "--stdio") == 0) {
    CheckStdio();
    Choose(choice, "--stdio", StdioLink());
    choice.stdioChosen = true;
    return 1;
  }
  std::string value;
  if (int used = TakeOptionValue(argc, argv, i, "--device", "a device path", value)) {
    CheckDevice(value);
    Choose(choice, "--device " + value, DeviceLink(value));
    return used;
  }
  for (const char* option : {"--socket", "--telnet"}) {
    int used = TakeOptionValue(argc, argv, i, option, "a descriptor number", value);
    if (!used) continue;
    int fd = -1;
    if (!ParseFd(value, fd)) CommandLineError(std::string(option) + " " + value + ": not a descriptor number");
    CheckConnectedStream(option, fd);
    Choose(choice, std::string(option) + " " + value, SocketLink(fd, option[2] == 't'));
    // inetd and its kin hand the caller over as standard input and output.
    if (fd <= 1) choice.stdioChosen = true;
    return used;
  }
  for (const char* option : {"--connect", "--connect-telnet"}) {
    int used = TakeOptionValue(argc, argv, i, option, "HOST:PORT", value);
    if (!used) continue;
    std::string host, port;
    if (!SplitHostPort(value, host, port))
      CommandLineError(std::string(option) + " " + value + ": not HOST:PORT (an IPv6 address as [ADDRESS]:PORT)");
    const bool telnet = option[9] == '-';
    Choose(choice, std::string(option) + " " + value, SocketLink(-1, telnet));
    choice.dialTo = value;
    choice.link.dialled = true;
    // The host that listens has negotiated with its caller already.
    if (telnet) HostOptions.hostInFront = true;
    return used;
  }
  if (int used = TakeOptionValue(argc, argv, i, "--caller", "a name", value)) {
    TakeCallerName(value);
    return used;
  }
  if (int used = TakeOptionValue(argc, argv, i, "--door32", "a DOOR32.SYS file", value)) {
    if (!HostOptions.dropFilePath.empty()) CommandLineError("--door32 and --dropfile: name one drop file");
    HostOptions.door32Path = value;
    return used;
  }
  if (int used = TakeOptionValue(argc, argv, i, "--dropfile", "a drop file", value)) {
    if (!HostOptions.door32Path.empty()) CommandLineError("--door32 and --dropfile: name one drop file");
    HostOptions.dropFilePath = value;
    return used;
  }
  if (int used = TakeOptionValue(argc, argv, i, "--log", "a file name", value)) {
    HostOptions.logPath = value;
    return used;
  }
  if (int used = TakeOptionValue(argc, argv, i, "--log-charset", "cp437 or utf8", value)) {
    if (value != "cp437" && value != "utf8" && value != "utf-8")
      CommandLineError("--log-charset " + value + ": not cp437 or utf8");
    HostOptions.logUtf8 = value != "cp437";
    return used;
  }
  if (int used = TakeOptionValue(argc, argv, i, "--charset", "cp437, utf8 or auto", value)) {
    if (value == "cp437") {
      HostOptions.charset = CallerCharset::Cp437;
    } else if (value == "utf8" || value == "utf-8") {
      HostOptions.charset = CallerCharset::Utf8;
    } else if (value == "auto") {
      HostOptions.charset = CallerCharset::Auto;
    } else {
      CommandLineError("--charset " + value + ": not cp437, utf8 or auto");
    }
    return used;
  }
  return 0;
}
