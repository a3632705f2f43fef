#include "platform/file_refusal.h"

#include <cstdio>

#include "platform/command_line.h"
#include "platform/console_view.h"
#include "platform/exit_screen.h"

namespace {

// Straight to standard error, unless the full-screen view is on the
// terminal: then after it is gone.
void NoteAtTheEnd(const std::string& path, const std::string& why) {
  const std::string text = FileRefusalText(path, why);
  if (ConsoleViewActive()) {
    ExitScreenNote(text);
  } else {
    std::fprintf(stderr, "%s: %s\n", CommandLine.Program, text.c_str());
  }
}

FileRefusalReport Report = NoteAtTheEnd;

}  // namespace

FileRefusalReport SetFileRefusalReport(FileRefusalReport report) {
  const FileRefusalReport old = Report;
  Report = report ? report : NoteAtTheEnd;
  return old;
}

void ReportFileRefusal(const std::string& path, const std::string& why) { Report(path, why); }

std::string FileRefusalText(const std::string& path, const std::string& why) { return "Refused " + path + ": " + why; }
