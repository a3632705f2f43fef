#include "platform/file_refusal.h"

#include <cstdio>

namespace {

// Until the program says where reports go: standard error.
void ToStandardError(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "%s\n", FileRefusalText(path, why).c_str());
}

}  // namespace

FileRefusalReport SetFileRefusalReport(FileRefusalReport report) {
  const FileRefusalReport old = ProcessRefusalReport ? ProcessRefusalReport : ToStandardError;
  ProcessRefusalReport = report;
  return old;
}

void ReportFileRefusal(const std::string& path, const std::string& why) {
  (ProcessRefusalReport ? ProcessRefusalReport : ToStandardError)(path, why);
}

std::string FileRefusalText(const std::string& path, const std::string& why) { return "Refused " + path + ": " + why; }
