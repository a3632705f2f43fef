// Telling the sysop what went wrong with the host's files or the link: the
// line on the local console as the host's doors show it, the same line in
// the host's log once the log is known, and, when the failure ends the
// program, the console left readable after the end (platform/exit_screen.h).
#pragma once
#include <string>
#include <string_view>

#include "platform/console_view.h"
#include "platform/file_refusal.h"

// Writes the line on the console (and to the caller once the text channel is
// bound) and logs it when the host's configuration has been read.
void DoorFailureLine(std::string_view line);
// A line for the sysop only: shown after the end and logged, never written to
// the console or the caller.
void DoorFailureNote(std::string_view text);
// Ends the program with exit code 0, leaving the console readable.
[[noreturn]] void DoorFailureEnd();

// Where the platform's reports of refused files go (platform/file_refusal.h):
// the log once it is known, else, and when the log itself is what was
// refused, a note shown after the end; each file once.
struct RefusalReports;
void ReportRefusal(RefusalReports& reports, const std::string& path, const std::string& why);
// The platform's report that goes to ReportRefusal with these reports.
FileRefusalReport RefusalReportTo(RefusalReports& reports);

// Where the platform says why the sysop's local view is off: the log of
// this host's session once it is known, else a note shown after the end.
struct HostSession;
ViewOffReport ViewOffReportTo(HostSession& host);
