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
#include "kit/session/remote_link.h"
#include "kit/session/session.h"
#include "kit/session/session_end.h"
#include "kit/session/session_services.h"
#include "kit/session/start_line.h"
#include "kit/session/status_line.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/console_view.h"
#include "platform/file_refusal.h"
#include "platform/halt.h"
#include "platform/host_options.h"
#include "platform/hostfs.h"
#include "platform/link.h"
#include "platform/wait.h"

namespace {

void PutHostConfigDefaults() {
  SetRecString(ThisHost().hostConfig, kHostConfigSize, hostconfig::kLogFileName, 60,
               ThisHost().info.HomeDir + "VESK.LOG");
  ThisHost().hostConfig[hostconfig::kStatusBack] = 7;
  ThisHost().hostConfig[hostconfig::kStatusHighText] = 7;
}

// Termination signals end the session through the exit handler; a hang-up
// is this platform's carrier loss. The caller then gets little time to take
// the last output: whoever sent the signal may not wait long before a SIGKILL,
// and the exit record must be back by then. A signal while the exit handler
// runs only shortens that wait.
void OnSignal(int signo) {
  ThisHost().info.EndHurried = true;
  if (ThisHost().info.Ending) {
    ComGiveUpAfter(kHurriedDrainMs);
    return;
  }
  if (signo == SIGHUP && ThisHost().info.KitStarted) DoorLog("Carrier lost.");
  Halt(0);
}

}  // namespace

std::string DoorHomeDir() { return ProgramHomeDir(); }

void KitStartup() {
  AtProgramExit(DoorExitHandler);
  SetFileRefusalReport(RefusalReportTo(ThisSession().refusals));
  ConsoleViewSetOffReport(ViewOffReportTo(ThisHost()));
  PlatformSetSignalHandler(OnSignal);
  ComSetLink(LinkFromCommandLine());
  ThisHost().info.HomeDir = DoorHomeDir();
  ThisHost().info.StartCwd = HostCurrentDir();
  ThisHost().info.StartDir = DirWithSlash(ThisHost().info.StartCwd);
  // A log named relative to where the door was started stays there when the
  // door changes directory.
  ThisHost().info.LogPath = HostOptions.logPath;
  if (!ThisHost().info.LogPath.empty() && ThisHost().info.LogPath[0] != '/')
    ThisHost().info.LogPath = ThisHost().info.StartDir + ThisHost().info.LogPath;
  Session& session = ThisSession();
  ConnectOutputToSession(session);
  InstallDefaultHotkeys(session.hotkeys);
  ResetKeyInput();
  session.host.info.ComNumber = 0;
  session.host.info.NodeNumber = 1;
  DetectMultitasker();
}

void DoorInit() {
  if (ThisHost().info.KitStarted) return;
  // Ahead of the link, so that what it sends before a wait goes out in it.
  PlainScreenStart();
  ThisHost().info.HostConfigRead = false;
  ThisHost().info.ExitInfoRead = false;
  ResetStatusLine(ThisSession());
  ThisHost().info.ExitInfoPath = FullHostPath(ThisHost().info.StartDir + "EXITINFO.BBS");
  std::memset(ThisHost().exitInfo, 0, sizeof ThisHost().exitInfo);
  std::memset(ThisHost().hostConfig, 0, sizeof ThisHost().hostConfig);
  std::memset(ThisHost().modemConfig, 0, sizeof ThisHost().modemConfig);
  PutHostConfigDefaults();
  ThisHost().info.AnsiFlag = true;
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

  ThisHost().info.KitStarted = true;
  ResetScreenWriter();
  ConsoleClearWindow(KitOutput.screen.CurrentAttr);
  if (ThisHost().info.Host.ExitRecord) ReadExitInfo();
  if (ThisHost().info.Host.RaFiles) ReadDropFiles();
  // Without languages of its own beside the door a session of another host
  // speaks the built-in texts: that is how it is meant to run, not a fault
  // to show.
  const bool saying = KitOutput.prompts.LanguageMessages;
  if (!ThisHost().info.Host.RaFiles && !HostExists(ThisHost().info.StartDir + "LANGUAGE.RA") &&
      !HostExists(ThisHost().info.SystemDir + "LANGUAGE.RA"))
    KitOutput.prompts.LanguageMessages = false;
  DoorLoadLanguage();
  KitOutput.prompts.LanguageMessages = saying;
  ThisHost().info.ShellStartText = "\r\n" + DoorPromptText(72) + "\r\n";
  ThisHost().info.ShellEndText = "\r\n" + DoorPromptText(73) + "\r\n";
  if (ThisHost().info.Host.ExitRecord) ThisHost().info.LocalMode = RecWord(ThisHost().exitInfo, exitinfo::kSpeed) == 0;
  OpenRemoteLink();
  LogSessionStart();

  BindTextChannel();
  Session& session = ThisSession();
  CheckSession(session);
  ChooseCallerCharset(session.keys);
  if (StatusPage() == 0) StatusPage() = kNoStatusLine;
  RedrawShownStatusPage(session);
  session.keys.OnTimeLeft = DefaultOnTimeLeft;
  session.keys.OnInactivity = DefaultOnInactivity;
  DoorSetActivity("Using a door created with VESK v3.00");
  session.host.info.AnsiFlag = (session.host.exitInfo[exitinfo::kAttr] & 0x08) != 0;
  session.host.info.AvatarFlag = (session.host.exitInfo[exitinfo::kAttr2] & 0x02) != 0;
  DoorClrScr();
}
