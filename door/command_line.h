// quipwall's command line: what it takes, and what --help says about it.
#pragma once
#include "door/post_rules.h"

// Names the program and its usage for the command-line module, then takes
// --help, --version and --home DIR (see platform/command_line.h), and the
// door's own --post-limit and --twit-list into rules.
void DoorCommandLine(int& argc, char** argv, PostRules& rules);
