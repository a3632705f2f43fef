#include "platform/file_refusal.h"

#include "platform/exit_screen.h"

namespace {

void NoteAtTheEnd(const std::string& text) { ExitScreenNote(text); }

FileRefusalReport Report = NoteAtTheEnd;

}  // namespace

FileRefusalReport SetFileRefusalReport(FileRefusalReport report) {
  const FileRefusalReport old = Report;
  Report = report ? report : NoteAtTheEnd;
  return old;
}

void ReportFileRefusal(const std::string& path, const std::string& why) { Report("Refused " + path + ": " + why); }
