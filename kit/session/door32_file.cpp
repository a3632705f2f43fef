#include "kit/session/door32_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/link/com.h"
#include "kit/link/text_helpers.h"
#include "kit/link/session_info.h"
#include "platform/command_line.h"
#include "platform/console_view.h"
#include "platform/exit_screen.h"
#include "platform/halt.h"
#include "platform/host_options.h"
#include "platform/hostfs.h"
#include "platform/link.h"
#include "platform/link_checks.h"
#include "platform/platform.h"
#include "platform/utf8_cp437.h"
#include "kit/output/kit_log.h"

namespace {

constexpr int kDoor32Lines = 11;
// The longest session the key checks count down without taking it for a
// wrapped count (they end a session above 60000 minutes).
constexpr int32_t kMostMinutes = 32767;

const char* const kLineNames[kDoor32Lines + 1] = {
    "",           "comm type",  "comm handle",    "baud rate", "BBS name", "user record", "real name",
    "handle",     "security level", "minutes left", "emulation", "node number"};

// Lines as hosts write them: ended by CR LF, LF or a CR alone, after a UTF-8
// byte order mark or none, up to a Ctrl-Z or the end.
std::vector<std::string> SplitLines(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const size_t eof = text.find('\x1a');
  if (eof != std::string_view::npos) text = text.substr(0, eof);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
    if (end < text.size() && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
  }
  return lines;
}

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A decimal number, blanks around it allowed, nothing else.
bool ParseNumber(const std::string& text, int32_t& value) { return ParseDecimal(Trimmed(text), value); }

// A line as shown in a message: control bytes as "?", a long one cut.
std::string Shown(const std::string& text) {
  std::string s = text.substr(0, 40);
  for (char& c : s)
    if (static_cast<uint8_t>(c) < 0x20 || c == '\x7f') c = '?';
  return s;
}

bool Fail(Door32Fault& fault, int line, const std::string& what) {
  fault.line = line;
  fault.what = what;
  return false;
}

// The file's lines as read, and how many there were: a line past them is
// missing, and is reported where the reading comes to it.
struct Door32Lines {
  std::vector<std::string> lines;
  size_t present = 0;
};

bool Present(const Door32Lines& f, int line, Door32Fault& fault) {
  if (static_cast<size_t>(line) <= f.present) return true;
  return Fail(fault, line,
              "missing: the file ends after " + (f.present == 0 ? std::string("no line") : "line " + NumToText(static_cast<int32_t>(f.present))));
}

bool Number(const Door32Lines& f, int line, int32_t low, int32_t high, int32_t& value, Door32Fault& fault) {
  if (!Present(f, line, fault)) return false;
  const std::string& text = f.lines[static_cast<size_t>(line - 1)];
  if (!ParseNumber(text, value)) return Fail(fault, line, "\"" + Shown(text) + "\" is not a number");
  if (value < low || value > high)
    return Fail(fault, line, std::to_string(value) + " is out of range (" + std::to_string(low) + "-" + std::to_string(high) + ")");
  return true;
}

// The serial port: COMn, a bare port number, or a device path.
bool SerialPort(const std::string& text, Door32Rec& out, Door32Fault& fault) {
  const std::string t = Trimmed(text);
  if (!t.empty() && t[0] == '/') {
    out.devicePath = t;
    out.handle = 0;
    return true;
  }
  std::string digits = t;
  if (t.size() > 3 && UpCaseText(t.substr(0, 3)) == "COM") digits = t.substr(3);
  int32_t port = 0;
  if (!ParseNumber(digits, port) || port < 1 || port > 255)
    return Fail(fault, 2, "\"" + Shown(text) + "\" is not a serial port (COMn or a device path)");
  out.handle = port;
  return true;
}

// One line in the log and for the sysop: printed on the sysop's terminal
// once the screen is let go, or on standard error without a terminal; a
// standard error sent elsewhere than the terminal (a host's log) gets it
// too. It is not written on the console's 80 columns, where it would wrap.
[[noreturn]] void Refuse(const std::string& path, const std::string& what) {
  const std::string line = path + what;
  DoorLog(line);
  ExitScreenNote(line);
  if (ConsoleViewActive() && !isatty(STDERR_FILENO)) {
    const std::string text = std::string(CommandLine.Program) + ": " + line + "\n";
    HostWriteAll(STDERR_FILENO, text);
  }
  Halt(1);
}

std::string LineText(const Door32Fault& fault) {
  if (fault.line == 0) return ": " + fault.what;
  return ", line " + NumToText(fault.line) + " (" + kLineNames[fault.line] + "): " + fault.what;
}

void PutCaller(const Door32Rec& d) {
  std::memset(ExitInfo, 0, kExitInfoSize);
  const bool local = d.comm == Door32Comm::Local;
  const int32_t speed = d.baud > 65535 ? 65535 : d.baud;
  SetRecWord(ExitInfo, exitinfo::kSpeed, static_cast<uint16_t>(local ? 0 : speed));
  SetRecString(ExitInfo, kExitInfoSize, exitinfo::kCallerName, 35, d.realName);
  SetRecString(ExitInfo, kExitInfoSize, exitinfo::kHandle, 35, d.handleName);
  SetRecWord(ExitInfo, exitinfo::kSecurity, static_cast<uint16_t>(d.security));
  const int32_t minutes = d.minutesLeft > kMostMinutes ? kMostMinutes : d.minutesLeft;
  SetRecWord(ExitInfo, exitinfo::kMinutesLeft, static_cast<uint16_t>(minutes == 0 ? 1 : minutes));
  SetRecWord(ExitInfo, exitinfo::kUserRecord, static_cast<uint16_t>(d.userRecord));
  SetRecWord(ExitInfo, exitinfo::kScreenLength, 24);
  // Every emulation gets clear-screen codes; RIP and "max graphics" are
  // served as ANSI.
  uint8_t attr = 0x02;
  if (d.emulation == 1 || d.emulation >= 3) attr |= 0x08;
  ExitInfo[exitinfo::kAttr] = attr;
  ExitInfo[exitinfo::kAttr2] = d.emulation == 2 ? 0x02 : 0x00;
  SessionInfo.AnsiFlag = (attr & 0x08) != 0;
  SessionInfo.AvatarFlag = d.emulation == 2;
  SessionInfo.LocalMode = local;
  SessionInfo.NodeNumber = static_cast<uint8_t>(d.node);
}

// The link the file names, unless the command line named one.
void PutLink(const std::string& path, const Door32Rec& d) {
  if (d.comm == Door32Comm::Local) return;
  SessionInfo.ComNumber = 1;
  if (LinkNamedOnCommandLine()) return;
  if (d.comm == Door32Comm::Telnet) {
    if (d.handle == -1)
      Refuse(path, LineText({2, "-1: the host lends no socket; name the caller's link with --connect HOST:PORT "
                                "(a host that listens for its doors) or --stdio (a pseudo-terminal)"}));
    const std::string fault = ConnectedStreamFault(d.handle);
    if (!fault.empty()) Refuse(path, LineText({2, fault}));
    ComSetLink(SocketLink(d.handle, true));
    // The host in front has negotiated with the client already.
    HostOptions.hostInFront = true;
    if (d.handle <= 1) PlatformCallerOnStdio();
    return;
  }
  // A serial line is a terminal device, the one named or COMn's; never
  // another port in its place.
  const bool named = !d.devicePath.empty();
  const std::string device = named ? d.devicePath : SerialDevicePath(static_cast<uint16_t>(d.handle - 1));
  const std::string fault = TerminalDeviceFault(device);
  if (!fault.empty())
    Refuse(path, LineText({2, (named ? device : "COM" + NumToText(d.handle) + ", " + device) + ": " + fault}));
  // The door's own terminal as the line: its keys and screen are the caller's.
  PlatformCallerOnDevice(device);
  if (named) {
    ComSetLink(DeviceLink(d.devicePath));
  } else {
    SessionInfo.ComNumber = static_cast<uint8_t>(d.handle);
  }
}

}  // namespace

bool ParseDoor32(std::string_view text, Door32Rec& out, Door32Fault& fault) {
  Door32Lines lines{SplitLines(text)};
  lines.present = lines.lines.size();
  lines.lines.resize(std::max(lines.present, static_cast<size_t>(kDoor32Lines)));
  Door32Rec d;
  int32_t v = 0;
  if (!Number(lines, 1, 0, 2, v, fault)) return false;
  d.comm = static_cast<Door32Comm>(v);
  if (!Present(lines, 2, fault)) return false;
  if (d.comm == Door32Comm::Telnet) {
    // -1: a host that lends the door no socket (the link is named on the
    // command line instead).
    if (!Number(lines, 2, -1, INT32_MAX, v, fault)) return false;
    d.handle = v;
  } else if (d.comm == Door32Comm::Serial) {
    if (!SerialPort(lines.lines[1], d, fault)) return false;
  }
  if (!Number(lines, 3, 0, INT32_MAX, d.baud, fault)) return false;
  if (!Present(lines, 4, fault)) return false;
  d.bbsName = Trimmed(lines.lines[3]);
  if (!Number(lines, 5, INT32_MIN, INT32_MAX, d.userRecord, fault)) return false;
  if (!Present(lines, 6, fault) || !Present(lines, 7, fault)) return false;
  // The names are shown and stored on a code page 437 wall.
  d.realName = HostTextToCp437(Trimmed(lines.lines[5]));
  d.handleName = HostTextToCp437(Trimmed(lines.lines[6]));
  if (d.realName.empty()) d.realName = d.handleName;
  if (d.handleName.empty()) d.handleName = d.realName;
  if (d.realName.empty()) return Fail(fault, 6, "the caller has neither a name nor a handle");
  if (!Number(lines, 8, 0, 65535, d.security, fault)) return false;
  if (!Number(lines, 9, 0, INT32_MAX, d.minutesLeft, fault)) return false;
  int32_t emulation = 0;
  if (!Number(lines, 10, 0, 4, emulation, fault)) return false;
  d.emulation = emulation;
  int32_t node = 0;
  if (!Number(lines, 11, 1, 255, node, fault)) return false;
  d.node = node;
  out = d;
  return true;
}

std::string FindDoor32InCurrentDir() { return HostFindName("door32.sys"); }

namespace {

void BeginDoor32Session() {
  SessionInfo.FromDoor32 = true;
  // Nothing of a Remote Access host is used: the caller's files, languages
  // and the activity record live beside the door.
  SessionInfo.SystemDir = SessionInfo.HomeDir;
  if (SessionInfo.LogPath.empty()) SessionInfo.LogPath = SessionInfo.HomeDir + "VESK.LOG";
}

}  // namespace

void StartFromDoor32(const std::string& path) {
  // Before the file is read: a refusal goes to this session's log.
  BeginDoor32Session();
  std::string text;
  if (!HostReadFile(path, text)) Refuse(path, ": cannot be read (" + std::string(std::strerror(errno)) + ")");
  Door32Rec d;
  Door32Fault fault;
  if (!ParseDoor32(text, d, fault)) Refuse(path, LineText(fault));
  StartFromDoor32Record(path, d);
}

void StartFromDoor32Record(const std::string& source, const Door32Rec& d) {
  BeginDoor32Session();
  PutLink(source, d);
  PutCaller(d);
}

bool Door32Session() { return SessionInfo.FromDoor32; }
