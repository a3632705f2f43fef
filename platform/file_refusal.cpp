/*
 * Hands each refused path and its reason to one process-wide callback, or prints a line on
 * standard error while none is set.
 */
#include "platform/file_refusal.h"

#include <cstdio>

namespace {

// Until the program says where reports go: standard error.
void ToStandardError(void*, const std::string& path, const std::string& why) {
  std::fprintf(stderr, "%s\n", FileRefusalText(path, why).c_str());
}

FileRefusalReport Installed() {
  return ProcessRefusalReport.report ? ProcessRefusalReport : FileRefusalReport{nullptr, ToStandardError};
}

}  // namespace

FileRefusalReport SetFileRefusalReport(FileRefusalReport report) {
  // With none set this is the standard error fallback, not a null callback, so the caller can call
  // it directly.
  const FileRefusalReport old = Installed();
  ProcessRefusalReport = report;
  return old;
}

void ReportFileRefusal(const std::string& path, const std::string& why) {
  const FileRefusalReport to = Installed();
  to.report(to.user, path, why);
}

std::string FileRefusalText(const std::string& path, const std::string& why) { return "Refused " + path + ": " + why; }
