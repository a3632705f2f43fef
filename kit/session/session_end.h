// The end of every run, and the kit's log.
#pragma once
#include <string>
#include <string_view>

// Installed by KitStartup; runs once at every end of the program. It waits
// at most kDrainMs for the caller to take the last output, kHurriedDrainMs
// when a termination signal ends the session.
constexpr unsigned kDrainMs = 10000;
constexpr unsigned kHurriedDrainMs = 1000;
void DoorExitHandler();
void WriteExitInfo();

// Appends one line to the host's log; failures are silently skipped.
void DoorLog(std::string_view text);
std::string LogFileName();
std::string LogLine(std::string_view text);  // the line as written, without CR LF

// date as MM-DD-YY; style 0 is the caller's own, 1-4 the host's forms.
std::string FormatDate(std::string_view date, int style);
