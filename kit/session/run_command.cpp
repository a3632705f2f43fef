#include "kit/session/run_command.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/kit_log.h"
#include "kit/session/host_files.h"
#include "kit/session/remote_link.h"
#include "kit/session/session.h"
#include "kit/session/session_end.h"
#include "kit/session/status_line.h"
#include "platform/child_program.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/halt.h"
#include "platform/hostfs.h"

namespace {

// Fields of a USERON.BBS record.
constexpr size_t kUserOnName = 0;          // caller's name: counted string of at most 35
constexpr size_t kUserOnHandle = 36;       // caller's handle: counted string of at most 35
constexpr size_t kUserOnLocation = 75;     // caller's location: counted string of at most 25
constexpr size_t kUserOnStatus = 101;      // status: one byte
constexpr size_t kUserOnStatusText = 103;  // status text: counted string of at most 10
constexpr size_t kStatusTextBytes = 11;    // the status text field's size, its length byte included

constexpr size_t kReplacementMax = 40;

std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The command interpreter: COMSPEC where the host environment sets one, else
// the sysop's own shell.
std::string CommandInterpreter() {
  std::string shell = EnvValue("COMSPEC");
  if (shell.empty()) shell = EnvValue("SHELL");
  return shell.empty() ? "/bin/sh" : shell;
}

std::string FirstName() {
  const std::string name = ExitInfoString(exitinfo::kCallerName);
  const size_t space = name.find(' ');
  return space == std::string::npos ? name : name.substr(0, space);
}

std::string LastName() {
  const std::string name = ExitInfoString(exitinfo::kCallerName);
  const size_t space = name.find(' ');
  return space == std::string::npos ? name : name.substr(space + 1);
}

// The replacement for one code letter (upper case); false for a letter that
// is no code.
bool Replacement(char code, RunFlags& flags, std::string& text) {
  text.clear();
  switch (code) {
    case '!':
    case '0':
    case '1':
    case 'A':
    case 'D': break;
    case '#': flags.clearChat = true; break;
    case 'B': text = ThisHost().info.LocalMode ? "0" : NumToText(RecWord(ThisHost().exitInfo, exitinfo::kSpeed)); break;
    case 'C': text = CommandInterpreter(); break;
    case 'F': text = FirstName(); break;
    case 'G': text = ThisHost().info.AnsiFlag ? "1" : "0"; break;
    case 'H': flags.keepPort = true; break;
    case 'L': text = LastName(); break;
    case 'M': flags.swap = true; break;
    case 'N': text = NumToText(ThisHost().info.NodeNumber); break;
    case 'P': text = NumToText(ThisHost().info.ComNumber); break;
    case 'R': text = NumToText(static_cast<int16_t>(RecWord(ThisHost().exitInfo, exitinfo::kUserRecord))); break;
    case 'T': text = NumToText(RecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft)); break;
    default: return false;
  }
  text = CutText(text, kReplacementMax);
  return true;
}

// Leading spaces go; the program runs up to the next space; one space after
// it goes; the rest is the parameter text.
void SplitCommandLine(const std::string& line, std::string& program, std::string& params) {
  program.clear();
  params.clear();
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos) return;
  const size_t end = line.find(' ', start);
  program = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (end != std::string::npos) params = line.substr(end + 1);
}

// A text for a log line, which a control byte would break.
std::string ForLog(std::string text) {
  for (char& c : text)
    if (static_cast<uint8_t>(c) < 0x20) c = '?';
  return text;
}

}  // namespace

std::string ExpandCommandLine(std::string_view commandLine, RunFlags& flags) {
  std::string line = CutText(commandLine);
  std::string text;
  // The last character is never the start of a code: it has no letter after it.
  size_t i = 0;
  while (i + 1 < line.size()) {
    if (line[i] == '*' && Replacement(UpCaseChar(line[i + 1]), flags, text)) {
      line = CutText(line.substr(0, i) + text + line.substr(i + 2));
      i += text.size();  // what was put in is not scanned again
    } else {
      ++i;
    }
  }
  return line;
}

void RunCommand(Session& session, std::string_view commandLine) {
  KeyInputState& keys = session.keys;
  uint8_t* image = session.host.info.UserOnImage;
  const uint8_t noteStatus = image[kUserOnStatus];
  uint8_t noteStatusText[kStatusTextBytes];
  std::memcpy(noteStatusText, image + kUserOnStatusText, kStatusTextBytes);

  RunFlags flags;
  const std::string line = ExpandCommandLine(commandLine, flags);

  const bool wasFrozen = keys.MinutesFrozen;
  keys.MinutesFrozen = true;
  WriteExitInfo();
  ShowStatusPage(session, kNoStatusLine);
  // The program runs where the door was started; if that directory is gone
  // it runs where the door is now.
  const std::string noteDir = HostCurrentDir();
  HostChangeDir(session.host.info.StartCwd);
  std::string program, params;
  SplitCommandLine(line, program, params);
  DoorWriteUserOn();
  // There is no memory to give back: the program gets an address space of
  // its own. The parameter text is split at its blanks into the program's
  // arguments, the way a DOS program reads its command tail; no shell reads
  // it, so nothing in it is taken as a command, a variable or a pattern.
  if (!flags.keepPort) ComDeinit();
  std::vector<std::string> args;
  for (size_t at = 0; at < params.size();) {
    const size_t start = params.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const size_t end = params.find(' ', start);
    args.push_back(params.substr(start, end == std::string::npos ? std::string::npos : end - start));
    at = end == std::string::npos ? params.size() : end;
  }
  // A program that cannot be started leaves its reason in the log; the
  // session resumes just as after a run.
  if (!program.empty() && !RunChildProgram(program, args)) {
    const int err = errno;
    DoorLog("Unable to run " + ForLog(program) + ": " + std::strerror(err));
  }
  // A link kept open is left as it is: starting it again would reopen the
  // device and lose what the caller has typed meanwhile.
  if (!flags.keepPort) OpenRemoteLink();
  keys.IdleTicks = 0;
  keys.IdleNotified = 0;
  // The time the program took is not the caller's: the next session check
  // counts from here.
  if (keys.LastTick != 0) keys.LastTick = TickCount();
  HostChangeDir(noteDir);
  ReadExitInfo();
  if (flags.clearChat) session.host.exitInfo[exitinfo::kWantsChat] = 0;
  RedrawShownStatusPage(session);
  keys.MinutesFrozen = wasFrozen;
  image[kUserOnStatus] = noteStatus;
  if (noteStatus == 255) std::memcpy(image + kUserOnStatusText, noteStatusText, kStatusTextBytes);
  DoorWriteUserOn();
}

void DoorRunCommand(std::string_view commandLine) { RunCommand(ThisSession(), commandLine); }

void DoorWriteUserOn() {
  if (!ThisHost().info.UserOnFound) return;
  uint8_t* image = ThisHost().info.UserOnImage;
  SetRecString(image, kUserOnSize, kUserOnName, 35, ExitInfoString(exitinfo::kCallerName));
  SetRecString(image, kUserOnSize, kUserOnHandle, 35, ExitInfoString(exitinfo::kHandle));
  SetRecString(image, kUserOnSize, kUserOnLocation, 25, ExitInfoString(exitinfo::kLocation));
  const FileDescriptor file = HostOpenReadWrite(ThisHost().info.SystemDir + "UserOn.BBS");
  if (!file.IsOpen()) return;
  const off_t at = static_cast<off_t>(ThisHost().info.UserOnRecord) * static_cast<off_t>(kUserOnSize);
  if (!WriteAllAt(file, at, std::string_view(reinterpret_cast<const char*>(image), kUserOnSize)))
    FailWithRunTimeError(DosErrorFromErrno(errno, true));
}
