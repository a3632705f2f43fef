#include "kit/session/session_end.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/kit_log.h"
#include "kit/output/output_channel.h"
#include "kit/output/prompt_texts.h"
#include "kit/session/failure_report.h"
#include "kit/session/node_activity.h"
#include "kit/session/session.h"
#include "kit/session/status_line.h"
#include "platform/file_io.h"
#include "platform/halt.h"
#include "platform/hostfs.h"

void WriteExitInfo() {
  // A host without an exit record keeps its own record of the caller:
  // nothing goes back.
  if (!ThisHost().info.Host.ExitRecord) return;
  if (!ThisHost().info.ExitInfoRead) Halt(0);
  // A link another user planted at the name is refused (EACCES) and
  // reported, with who owns it, by the open itself.
  RegularFile opened = HostOpen(ThisHost().info.ExitInfoPath, HostAccess::ReadWrite);
  FileDescriptor file = std::move(opened.file);
  if (!file.IsOpen()) {
    const std::string why = "cannot write " + ThisHost().info.ExitInfoPath + ": " + opened.Why();
    // At the end of the program the link is closed: the sysop's console gets
    // the message on its own, bells and all (through the text channel a bell
    // is the caller's alone).
    if (ThisHost().info.Ending) RestoreConsoleStreams();
    DoorFailureLine("Error while opening: " + ThisHost().info.ExitInfoPath + " (Write)");
    WriteLine("Please check this out and run again.");
    WriteText("\x07\x07\x07");
    DoorFailureNote(why);
    // The failure ends the program here; the activity files must not go on
    // saying that the caller is in the door.
    if (ThisHost().info.Ending) DoorClearActivity();
    DoorFailureEnd();
  }
  SetRecString(ThisHost().exitInfo, kExitInfoSize, exitinfo::kWrittenTime, 5, TimeText(false, false));
  if (!WriteAllAt(file, 0, std::string_view(reinterpret_cast<const char*>(ThisHost().exitInfo), kExitInfoSize)))
    FailWithRunTimeError(DosErrorFromErrno(errno, true));
  if (const int err = file.Close(); err != 0) FailWithRunTimeError(DosErrorFromErrno(err, true));
  ThisHost().info.ExitInfoWritten = true;
}

void DoorExitHandler() {
  if (ThisHost().info.KitStarted) {
    // From here on the session checks end nothing: a carrier lost or the time
    // running out while the last output goes must not cut this handler short.
    ThisHost().info.Ending = true;
    ComGiveUpAfter(ThisHost().info.EndHurried ? kHurriedDrainMs : kDrainMs);
    const uint8_t page = StatusPage();
    ShowStatusPage(ThisSession(), kNoStatusLine);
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
    if (!ThisHost().info.LocalMode) ComDeinit();
    DoorCloseLanguage();
    // A record never read is not written: start-up stopped before it, and
    // the rest of the clean-up still runs.
    if (ThisHost().info.ExitInfoRead) WriteExitInfo();
    RestoreConsoleStreams();
    DoorClearActivity();
  }
  HostChangeDir(ThisHost().info.StartCwd);
}
