#include "kit/session/startup.h"

#include <csignal>
#include <cstring>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/kit_log.h"
#include "kit/output/output_channel.h"
#include "kit/output/plain_screen.h"
#include "kit/output/prompt_texts.h"
#include "kit/output/screen_writer.h"
#include "kit/session/charset_probe.h"
#include "kit/session/drop_file.h"
#include "kit/session/failure_report.h"
#include "kit/session/host_files.h"
#include "kit/session/hotkeys.h"
#include "kit/session/key_input.h"
#include "kit/session/no_drop_file.h"
#include "kit/session/node_activity.h"
#include "kit/session/session_end.h"
#include "kit/session/session_hooks.h"
#include "kit/session/start_line.h"
#include "kit/session/status_line.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/file_refusal.h"
#include "platform/halt.h"
#include "platform/host_options.h"
#include "platform/hostfs.h"
#include "platform/link.h"
#include "platform/wait.h"

namespace {

void PutHostConfigDefaults() {
  SetRecString(HostConfig, kHostConfigSize, hostconfig::kLogFileName, 60, SessionInfo.HomeDir + "VESK.LOG");
  HostConfig[hostconfig::kStatusBack] = 7;
  HostConfig[hostconfig::kStatusHighText] = 7;
}

// Termination signals end the session through the exit handler; a hang-up
// is this platform's carrier loss. The caller then gets little time to take
// the last output: whoever sent the signal may not wait long before a SIGKILL,
// and the exit record must be back by then. A signal while the exit handler
// runs only shortens that wait.
void OnSignal(int signo) {
  SessionInfo.EndHurried = true;
  if (SessionInfo.Ending) {
    ComGiveUpAfter(kHurriedDrainMs);
    return;
  }
  if (signo == SIGHUP && SessionInfo.KitStarted) DoorLog("Carrier lost.");
  Halt(0);
}

}  // namespace

std::string DoorHomeDir() { return ProgramHomeDir(); }

void KitStartup() {
  AtProgramExit(DoorExitHandler);
  SetFileRefusalReport(DoorReportRefusal);
  PlatformSetSignalHandler(OnSignal);
  ComSetLink(LinkFromCommandLine());
  SessionInfo.HomeDir = DoorHomeDir();
  SessionInfo.StartCwd = HostCurrentDir();
  SessionInfo.StartDir = DirWithSlash(SessionInfo.StartCwd);
  // A log named relative to where the door was started stays there when the
  // door changes directory.
  SessionInfo.LogPath = HostOptions.logPath;
  if (!SessionInfo.LogPath.empty() && SessionInfo.LogPath[0] != '/')
    SessionInfo.LogPath = SessionInfo.StartDir + SessionInfo.LogPath;
  InstallSessionHooks();
  InstallDefaultHotkeys();
  ResetKeyInput();
  SessionInfo.ComNumber = 0;
  SessionInfo.NodeNumber = 1;
  DetectMultitasker();
}

// Opens the link for a remote caller; a local session or an empty exit
// record opens none.
void OpenRemoteLink() {
  if (SessionInfo.LocalMode || ExitInfoString(exitinfo::kCallerName).empty()) return;
  Com.ComPort = static_cast<uint16_t>(SessionInfo.ComNumber - 1);
  const ComInitResult link = ComInit();
  if (!link.ok) {
    DoorFailureLine("Unable to initialize fossil driver!!");
    StdWrite("\x07\x07\x07");
    DoorFailureNote(link.failureNote);
    DoorFailureEnd();
  }
}

void DoorInit() {
  if (SessionInfo.KitStarted) return;
  // Ahead of the link, so that what it sends before a wait goes out in it.
  PlainScreenStart();
  SessionInfo.HostConfigRead = false;
  SessionInfo.ExitInfoRead = false;
  ResetStatusLine();
  SessionInfo.ExitInfoPath = FullHostPath(SessionInfo.StartDir + "EXITINFO.BBS");
  std::memset(ExitInfo, 0, sizeof ExitInfo);
  std::memset(HostConfig, 0, sizeof HostConfig);
  std::memset(ModemConfig, 0, sizeof ModemConfig);
  PutHostConfigDefaults();
  SessionInfo.AnsiFlag = true;
  // A drop file named on the command line, or one left in the node
  // directory of a host that is not Remote Access, takes the host's place.
  const DropFileFormat* format = nullptr;
  std::string dropFile = HostOptions.door32Path;
  if (!dropFile.empty()) format = &Door32Format();
  if (dropFile.empty()) dropFile = HostOptions.dropFilePath;
  if (dropFile.empty() && !RaHostPresent()) dropFile = FindDropFileInCurrentDir(format);
  if (NoDropFileSession(!dropFile.empty())) {
    StartWithoutDropFile();
  } else if (dropFile.empty()) {
    DetectHost();
    // A Remote Access host has negotiated any telnet connection it hands over.
    HostOptions.hostInFront = true;
  } else {
    StartFromDropFile(dropFile, format);
  }

  SessionInfo.KitStarted = true;
  ResetScreenWriter();
  ConsoleClearWindow(ScreenWriter.CurrentAttr);
  if (SessionInfo.Host.ExitRecord) ReadExitInfo();
  if (SessionInfo.Host.RaFiles) ReadDropFiles();
  // Without languages of its own beside the door a session of another host
  // speaks the built-in texts: that is how it is meant to run, not a fault
  // to show.
  const bool saying = PromptTexts.LanguageMessages;
  if (!SessionInfo.Host.RaFiles && !HostExists(SessionInfo.StartDir + "LANGUAGE.RA") &&
      !HostExists(SessionInfo.SystemDir + "LANGUAGE.RA"))
    PromptTexts.LanguageMessages = false;
  DoorLoadLanguage();
  PromptTexts.LanguageMessages = saying;
  SessionInfo.ShellStartText = "\r\n" + DoorPromptText(72) + "\r\n";
  SessionInfo.ShellEndText = "\r\n" + DoorPromptText(73) + "\r\n";
  if (SessionInfo.Host.ExitRecord) SessionInfo.LocalMode = RecWord(ExitInfo, exitinfo::kSpeed) == 0;
  OpenRemoteLink();
  LogSessionStart();

  BindTextChannel();
  DoorCheckSession();
  ChooseCallerCharset();
  if (StatusPage() == 0) StatusPage() = 10;
  DoorStatusLine(static_cast<uint8_t>(StatusPage() + 10));
  KeyInput.OnTimeLeft = DefaultOnTimeLeft;
  KeyInput.OnInactivity = DefaultOnInactivity;
  DoorSetActivity("Using a door created with VESK v3.00");
  SessionInfo.AnsiFlag = (ExitInfo[exitinfo::kAttr] & 0x08) != 0;
  SessionInfo.AvatarFlag = (ExitInfo[exitinfo::kAttr2] & 0x02) != 0;
  DoorClrScr();
}
