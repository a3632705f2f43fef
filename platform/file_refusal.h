// Telling the sysop about a file the platform would not touch: a FIFO, a
// device or a socket where a data file should be, or a symbolic link whose
// owner is not trusted. The opens that refuse such a file report it here
// unless their caller says it will tell the sysop itself; the program
// installs where the report goes (the kit: its log).
#pragma once
#include <string>

// Where a report goes: report(user, path as the program named it, why it
// was refused). A null report: standard error.
struct FileRefusalReport {
  void* user = nullptr;
  void (*report)(void* user, const std::string& path, const std::string& why) = nullptr;
};

// Installs the report and returns the one it replaces. Until one is
// installed, a refusal ("Refused PATH: why", FileRefusalText) goes to
// standard error; PlatformStart installs one that names the program and
// waits for the end while the full-screen view is up.
FileRefusalReport SetFileRefusalReport(FileRefusalReport report);

// Where reports go now; a null report: standard error. The process's own
// (platform/this_process.cpp).
extern FileRefusalReport& ProcessRefusalReport;

void ReportFileRefusal(const std::string& path, const std::string& why);
// "Refused PATH: why".
std::string FileRefusalText(const std::string& path, const std::string& why);
