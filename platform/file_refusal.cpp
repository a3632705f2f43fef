#include "platform/file_refusal.h"

#include <cstdio>

namespace {

// Until the program says where reports go: standard error.
void ToStandardError(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "%s\n", FileRefusalText(path, why).c_str());
}

FileRefusalReport Report = ToStandardError;

}  // namespace

FileRefusalReport SetFileRefusalReport(FileRefusalReport report) {
  const FileRefusalReport old = Report;
  Report = report ? report : ToStandardError;
  return old;
}

void ReportFileRefusal(const std::string& path, const std::string& why) { Report(path, why); }

std::string FileRefusalText(const std::string& path, const std::string& why) { return "Refused " + path + ": " + why; }
