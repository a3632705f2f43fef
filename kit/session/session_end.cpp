#include "kit/session/session_end.h"

#include <cerrno>
#include <cstring>

#include "kit/link/com.h"
#include "kit/link/text_helpers.h"
#include "kit/output/output_channel.h"
#include "kit/output/prompt_texts.h"
#include "kit/session/door32_file.h"
#include "kit/session/failure_report.h"
#include "kit/session/node_activity.h"
#include "kit/session/session_info.h"
#include "kit/session/status_line.h"
#include "platform/file_io.h"
#include "platform/halt.h"
#include "platform/hostfs.h"

namespace {

int DatePart(std::string_view date, size_t at) {
  if (date.size() < at + 2) return 0;
  return TextToNum(date.substr(at, 2));
}

}  // namespace

std::string FormatDate(std::string_view date, int style) {
  date = date.substr(0, 8);
  const int month = DatePart(date, 0);
  const int day = DatePart(date, 3);
  const int year = date.size() >= 8 ? TextToNum(date.substr(6, 2)) : 0;
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || year > 99) return "Invalid  ";
  if (style == 0) style = ExitInfo[exitinfo::kDateStyle];
  if (style < 1 || style > 4) style = 4;
  auto chars = [&date](size_t from, size_t to) {  // 1-based, inclusive
    return std::string(date.substr(from - 1, to - from + 1));
  };
  switch (style) {
    case 1:
      return chars(4, 5) + "-" + chars(1, 2) + "-" + chars(7, 8) + " ";
    case 2:
      return chars(1, 2) + "-" + chars(4, 5) + "-" + chars(7, 8) + " ";
    case 3:
      return chars(7, 8) + "-" + chars(1, 2) + "-" + chars(4, 5) + " ";
    default:
      return chars(4, 6) + DoorPromptText(static_cast<uint16_t>(383 + month)) + chars(6, 8);
  }
}

std::string LogFileName() {
  // A log the sysop named is taken as spelled and at any length.
  std::string name = SessionInfo.LogPath.empty() ? UpCaseText(HostConfigString(hostconfig::kLogFileName))
                                                 : SessionInfo.LogPath;
  size_t at = name.find("*N");
  if (at != std::string::npos) name.replace(at, 2, NumToText(SessionInfo.NodeNumber));
  return name;
}

std::string LogLine(std::string_view text) {
  if (HostConfig[hostconfig::kLogStyle] == 0) {
    return "> " + FormatDate(DateText(), 4).substr(0, 6) + " " + TimeText(true, false) + " RA" +
           PadLeft(NumToText(SessionInfo.NodeNumber), 2, '0') + " " + std::string(text);
  }
  return "> " + TimeText(true, false) + "  " + std::string(text);
}

void DoorLog(std::string_view text) {
  // A log line is one line of text: a control byte that came with a name or
  // a caller's text (a line end, an escape) is shown as "?".
  std::string clean = CutText(text);
  for (char& c : clean)
    if (static_cast<uint8_t>(c) < 0x20 || c == '\x7f') c = '?';
  HostAppendAll(LogFileName(), LogLine(clean) + "\r\n");
}

void WriteExitInfo() {
  // A DOOR32.SYS host keeps its own record of the caller: nothing goes back.
  if (Door32Session()) return;
  if (!SessionInfo.ExitInfoRead) Halt(0);
  FileDescriptor file = HostOpenReadWrite(SessionInfo.ExitInfoPath);
  if (!file.IsOpen()) {
    const std::string why = "cannot write " + SessionInfo.ExitInfoPath + ": " + std::strerror(errno);
    // At the end of the program the link is closed: the sysop's console gets
    // the message on its own, bells and all (through the text channel a bell
    // is the caller's alone).
    if (SessionInfo.Ending) RestoreConsoleStreams();
    DoorFailureLine("Error while opening: " + SessionInfo.ExitInfoPath + " (Write)");
    StdWriteLn("Please check this out and run again.");
    StdWrite("\x07\x07\x07");
    DoorFailureNote(why);
    // The failure ends the program here; the activity files must not go on
    // saying that the caller is in the door.
    if (SessionInfo.Ending) DoorClearActivity();
    DoorFailureEnd();
  }
  SetRecString(ExitInfo, kExitInfoSize, exitinfo::kWrittenTime, 5, TimeText(false, false));
  if (!WriteAllAt(file, 0, std::string_view(reinterpret_cast<const char*>(ExitInfo), kExitInfoSize)))
    RunError(DosErrorFromErrno(errno, true));
  if (const int err = file.Close(); err != 0) RunError(DosErrorFromErrno(err, true));
  SessionInfo.ExitInfoWritten = true;
}

void DoorExitHandler() {
  if (SessionInfo.KitStarted) {
    // From here on the session checks end nothing: a carrier lost or the time
    // running out while the last output goes must not cut this handler short.
    SessionInfo.Ending = true;
    ComGiveUpAfter(SessionInfo.EndHurried ? kHurriedDrainMs : kDrainMs);
    const uint8_t page = StatusPage();
    DoorStatusLine(10);
    StatusPage() = page;
    if (ProgramExit.errorAt && ProgramExit.code > 0) {
      DoorLog("Runtime error " + NumToText(ProgramExit.code) + " at " +
              ByteToHex(static_cast<uint8_t>(ProgramExit.segment >> 8)) +
              ByteToHex(static_cast<uint8_t>(ProgramExit.segment)) + ":" +
              ByteToHex(static_cast<uint8_t>(ProgramExit.offset >> 8)) +
              ByteToHex(static_cast<uint8_t>(ProgramExit.offset)) + " within door, back to the BBS.");
    }
    if (ComCarrier()) {
      FlushDoorOutput();
      ComDrain();
    }
    if (!SessionInfo.LocalMode) ComDeinit();
    DoorCloseLanguage();
    // A record never read is not written: start-up stopped before it, and
    // the rest of the clean-up still runs.
    if (SessionInfo.ExitInfoRead) WriteExitInfo();
    RestoreConsoleStreams();
    DoorClearActivity();
  }
  HostChangeDir(SessionInfo.StartCwd);
}
