// Telling the sysop about a file the platform would not touch: a FIFO, a
// device or a socket where a data file should be, or a symbolic link whose
// owner is not trusted. The opens that refuse such a file report it here
// unless their caller says it will tell the sysop itself; the program
// installs where the report goes (the kit: its log).
#pragma once
#include <string>

using FileRefusalReport = void (*)(const std::string& text);

// Installs the report and returns the one it replaces. Until one is
// installed, a refusal is a note shown on the sysop's terminal at the end
// (platform/exit_screen.h).
FileRefusalReport SetFileRefusalReport(FileRefusalReport report);

// "Refused PATH: why".
void ReportFileRefusal(const std::string& path, const std::string& why);
