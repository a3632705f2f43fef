// Running a DOS command line in the middle of a session: the sysop's shell,
// a function-key macro, or the run-command embedded code.
#pragma once
#include <string_view>

void DoorRunCommand(std::string_view commandLine);

// Writes this caller's USERON.BBS record back from UserOnImage.
void DoorWriteUserOn();
