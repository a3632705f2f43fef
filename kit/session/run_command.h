// Running a DOS command line in the middle of a session: the sysop's shell,
// a function-key macro, or the run-command embedded code.
#pragma once
#include <string>
#include <string_view>

#include "kit/session/session.h"

// What the "*" codes of a command line ask for besides their text.
struct RunFlags {
  bool keepPort = false;   // *H: the link stays open during the run
  bool clearChat = false;  // *#: the wants-chat flag is cleared afterwards
  bool swap = false;       // *M: asked for, the program is run the same way
};

// The command line with its "*" codes replaced (at most 255 characters).
std::string ExpandCommandLine(std::string_view commandLine, RunFlags& flags);

// Expands the command line and runs it as program and parameters; the
// session is suspended meanwhile (its time and idle counts stand still) and
// resumed afterwards. The screen is left to the caller.
void RunCommand(Session& session, std::string_view commandLine);
// The same for the door program, in the session this process runs.
void DoorRunCommand(std::string_view commandLine);

// Writes this caller's USERON.BBS record back from UserOnImage.
void DoorWriteUserOn();
