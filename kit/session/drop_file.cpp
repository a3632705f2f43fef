#include "kit/session/drop_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/kit_log.h"
#include "kit/session/drop_file_lines.h"
#include "platform/command_line.h"
#include "platform/console_view.h"
#include "platform/exit_screen.h"
#include "platform/halt.h"
#include "platform/host_options.h"
#include "platform/hostfs.h"
#include "platform/link.h"
#include "platform/link_checks.h"
#include "platform/platform.h"

// The formats, each defined in its own file; the first found in the current
// directory is the one used.
extern const DropFileFormat kDoor32Sys;
extern const DropFileFormat kDoorSys;
extern const DropFileFormat kChainTxt;
extern const DropFileFormat kDorInfoDef;

namespace {
constexpr const DropFileFormat* kFormats[] = {&kDoor32Sys, &kDoorSys, &kChainTxt, &kDorInfoDef};
}  // namespace

std::span<const DropFileFormat* const> DropFileFormats() { return kFormats; }

const DropFileFormat& Door32Format() { return kDoor32Sys; }

namespace {

std::string UpperName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return UpCaseText(std::string(slash == std::string_view::npos ? path : path.substr(slash + 1)));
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

// A record no file gave has no line to name.
std::string LineText(const DropFileFormat* format, const DropFileFault& fault) {
  if (fault.line == 0 || !format) return ": " + fault.what;
  const std::string name = format->lineName(fault.line);
  return ", line " + NumToText(fault.line) + (name.empty() ? "" : " (" + name + ")") + ": " + fault.what;
}

// The caller's record lives in memory only, in the exit record's image the
// kit reads everywhere.
void PutCaller(const DropFile& d) {
  std::memset(ThisHost().exitInfo, 0, kExitInfoSize);
  // A link named on the command line is the caller's, whatever the file says.
  const bool local = d.comm == CallerComm::Local && !LinkNamedOnCommandLine();
  const int32_t speed = d.baud > 65535 ? 65535 : d.baud;
  SetRecWord(ThisHost().exitInfo, exitinfo::kSpeed, static_cast<uint16_t>(local ? 0 : speed));
  SetRecString(ThisHost().exitInfo, kExitInfoSize, exitinfo::kCallerName, 35, d.realName);
  SetRecString(ThisHost().exitInfo, kExitInfoSize, exitinfo::kHandle, 35, d.handleName);
  SetRecString(ThisHost().exitInfo, kExitInfoSize, exitinfo::kLocation, 25, d.location);
  SetRecWord(ThisHost().exitInfo, exitinfo::kSecurity, static_cast<uint16_t>(d.security));
  const int32_t minutes = d.minutesLeft > kDropMostMinutes ? kDropMostMinutes : d.minutesLeft;
  SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, static_cast<uint16_t>(minutes == 0 ? 1 : minutes));
  SetRecWord(ThisHost().exitInfo, exitinfo::kUserRecord, static_cast<uint16_t>(d.userRecord));
  SetRecWord(ThisHost().exitInfo, exitinfo::kScreenLength, static_cast<uint16_t>(d.screenRows > 0 ? d.screenRows : 24));
  // Every emulation gets clear-screen codes; RIP and "max graphics" are
  // served as ANSI.
  uint8_t attr = 0x02;
  if (d.emulation == 1 || d.emulation >= 3) attr |= 0x08;
  ThisHost().exitInfo[exitinfo::kAttr] = attr;
  ThisHost().exitInfo[exitinfo::kAttr2] = d.emulation == 2 ? 0x02 : 0x00;
  ThisHost().info.AnsiFlag = (attr & 0x08) != 0;
  ThisHost().info.AvatarFlag = d.emulation == 2;
  ThisHost().info.LocalMode = local;
  ThisHost().info.NodeNumber = static_cast<uint8_t>(d.node);
}

// The link the file names, unless the command line named one.
void PutLink(const std::string& path, const DropFileFormat* format, const DropFile& d) {
  if (LinkNamedOnCommandLine()) {
    ThisHost().info.ComNumber = 1;
    return;
  }
  if (d.comm == CallerComm::Local) return;
  ThisHost().info.ComNumber = 1;
  if (d.comm == CallerComm::Telnet) {
    if (d.handle == -1)
      Refuse(path, LineText(format, {d.linkLine,
                                     "-1: the host lends no socket; name the caller's link with --connect "
                                     "HOST:PORT (a host that listens for its doors) or --stdio (a "
                                     "pseudo-terminal)"}));
    const std::string fault = ConnectedStreamFault(d.handle);
    if (!fault.empty()) Refuse(path, LineText(format, {d.linkLine, fault}));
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
    Refuse(path, LineText(format,
                          {d.linkLine, (named ? device : "COM" + NumToText(d.handle) + ", " + device) + ": " + fault}));
  // The door's own terminal as the line: its keys and screen are the caller's.
  PlatformCallerOnDevice(device);
  if (named) {
    ComSetLink(DeviceLink(d.devicePath));
  } else {
    ThisHost().info.ComNumber = static_cast<uint8_t>(d.handle);
  }
}

// Nothing of a Remote Access host is used: the caller's files, languages
// and the activity record live beside the door. Before any file is read, so
// that a refusal goes to this session's log.
void BeginDropFileSession() {
  ThisHost().info.Host = HostFileSet{false, false, false, ""};
  ThisHost().info.SystemDir = ThisHost().info.HomeDir;
  if (ThisHost().info.LogPath.empty()) ThisHost().info.LogPath = ThisHost().info.HomeDir + "VESK.LOG";
}

}  // namespace

const DropFileFormat* DropFileFormatOf(std::string_view path, const DropLines& lines) {
  const std::string name = UpperName(path);
  for (const DropFileFormat* f : DropFileFormats())
    if (f->namedSo(name)) return f;
  for (const DropFileFormat* f : DropFileFormats())
    if (f->looksLike(lines)) return f;
  return nullptr;
}

bool ParseDropFile(const DropFileFormat& format, std::string_view text, std::string_view path, DropFile& out,
                   DropFileFault& fault) {
  return format.read(SplitDropLines(text), UpperName(path), out, fault);
}

std::string FindDropFileInCurrentDir(const DropFileFormat*& format) {
  for (const DropFileFormat* f : DropFileFormats()) {
    std::string found = HostFindName(f->foundAs);
    if (found.empty() || (f->aloneOnly && !HostFindName("EXITINFO.BBS").empty())) continue;
    format = f;
    return found;
  }
  return "";
}

void StartFromDropFile(const std::string& path, const DropFileFormat* format) {
  BeginDropFileSession();
  std::string text, why;
  // The reason (a FIFO, another user's link) goes into the refusal's one line.
  if (!HostReadFile(path, text, &why)) Refuse(path, ": cannot be read (" + why + ")");
  const DropLines lines = SplitDropLines(text);
  if (!format) format = DropFileFormatOf(path, lines);
  if (!format)
    Refuse(path,
           ": neither its name nor its lines tell which drop file it is (DOOR32.SYS, DOOR.SYS, CHAIN.TXT, "
           "DORINFOn.DEF)");
  const std::string name = UpperName(path);
  ThisHost().info.Host.LinkFile = format->namedSo(name) ? name : format->name;
  DropFile d;
  DropFileFault fault;
  if (!format->read(lines, name, d, fault)) Refuse(path, LineText(format, fault));
  PutLink(path, format, d);
  PutCaller(d);
}

void StartFromDropFileRecord(const std::string& source, const DropFile& d) {
  BeginDropFileSession();
  PutLink(source, nullptr, d);
  PutCaller(d);
}
