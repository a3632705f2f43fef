#include "platform/file_refusal.h"

#include "platform/exit_screen.h"

namespace {

void NoteAtTheEnd(const std::string& path, const std::string& why) { ExitScreenNote(FileRefusalText(path, why)); }

FileRefusalReport Report = NoteAtTheEnd;

}  // namespace

FileRefusalReport SetFileRefusalReport(FileRefusalReport report) {
  const FileRefusalReport old = Report;
  Report = report ? report : NoteAtTheEnd;
  return old;
}

void ReportFileRefusal(const std::string& path, const std::string& why) { Report(path, why); }

std::string FileRefusalText(const std::string& path, const std::string& why) { return "Refused " + path + ": " + why; }
