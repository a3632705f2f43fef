#include "kit/session/failure_report.h"

#include "kit/link/session_info.h"
#include "kit/output/kit_log.h"
#include "kit/output/output_channel.h"
#include "kit/session/session.h"
#include "platform/exit_screen.h"
#include "platform/file_refusal.h"
#include "platform/halt.h"

namespace {

// The log's name comes from CONFIG.RA; a configuration of an older version
// has its fields elsewhere, so none is taken from it.
bool LogKnown(const HostSession& host) {
  return host.info.HostConfigRead && RecWord(host.hostConfig, hostconfig::kVersion) >= 0x0200;
}
bool LogKnown() { return LogKnown(ThisHost()); }

}  // namespace

void DoorFailureLine(std::string_view line) {
  WriteLine(line);
  if (LogKnown()) DoorLog(line);
}

void DoorFailureNote(std::string_view text) {
  ExitScreenNote(text);
  if (LogKnown()) DoorLog(text);
}

void ReportRefusal(RefusalReports& reports, const std::string& path, const std::string& why) {
  const std::string text = FileRefusalText(path, why);
  if (!reports.told.insert(text).second) return;
  if (reports.logging) {
    ExitScreenNote(text);
    return;
  }
  reports.logging = true;
  // A session with a log of its own (not the host's) logs where --log or
  // the data directory says.
  const bool logged = (LogKnown() || !ThisHost().info.Host.HostLog) && DoorLog(text);
  reports.logging = false;
  if (!logged) ExitScreenNote(text);
}

FileRefusalReport RefusalReportTo(RefusalReports& reports) {
  return {&reports, [](void* user, const std::string& path, const std::string& why) {
            ReportRefusal(*static_cast<RefusalReports*>(user), path, why);
          }};
}

ViewOffReport ViewOffReportTo(HostSession& host) {
  return {&host, [](void* user, const std::string& line) {
            // A session with a log of its own (not the host's) logs at once.
            const HostSession& h = *static_cast<const HostSession*>(user);
            if (!((LogKnown(h) || !h.info.Host.HostLog) && DoorLog(line))) ExitScreenNote(line);
          }};
}

void DoorFailureEnd() {
  ExitScreenKeep();
  Halt(0);
}
