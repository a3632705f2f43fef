// The kit's log, a line at a time in the host's log file, and the host's date
// forms it and the information codes write.
#pragma once
#include <string>
#include <string_view>

// Appends one line to the host's log; false when it could not (no other
// report: a log is no place to say the log failed).
bool DoorLog(std::string_view text);
std::string LogFileName();
std::string LogLine(std::string_view text);  // the line as written, without CR LF

// date as MM-DD-YY; style 0 is the caller's own, 1-4 the host's forms.
std::string FormatDate(std::string_view date, int style);
