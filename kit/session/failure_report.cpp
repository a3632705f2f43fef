#include "kit/session/failure_report.h"

#include "kit/output/output_channel.h"
#include "kit/link/session_info.h"
#include "platform/exit_screen.h"
#include "platform/file_refusal.h"
#include "platform/halt.h"
#include "kit/output/kit_log.h"

namespace {

// The log's name comes from CONFIG.RA; a configuration of an older version
// has its fields elsewhere, so none is taken from it.
bool LogKnown() { return SessionInfo.HostConfigRead && RecWord(HostConfig, hostconfig::kVersion) >= 0x0200; }

}  // namespace

void DoorFailureLine(std::string_view line) {
  StdWriteLn(line);
  if (LogKnown()) DoorLog(line);
}

void DoorFailureNote(std::string_view text) {
  ExitScreenNote(text);
  if (LogKnown()) DoorLog(text);
}

void DoorReportRefusal(const std::string& path, const std::string& why) {
  const std::string text = FileRefusalText(path, why);
  // The log's own append may be refused while this one is logged: that
  // report is left to the note below.
  static bool logging = false;
  static std::string noted;
  if (logging) return;
  logging = true;
  const bool logged = LogKnown() && DoorLog(text);
  logging = false;
  // Every later log line would repeat the same refusal.
  if (logged || text == noted) return;
  noted = text;
  ExitScreenNote(text);
}

void DoorFailureEnd() {
  ExitScreenKeep();
  Halt(0);
}
