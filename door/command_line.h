// quipwall's command line: what it takes, and what --help says about it.
#pragma once

// Names the program and its usage for the command-line module, then takes
// --help, --version and --home DIR (see platform/command_line.h).
void DoorCommandLine(int& argc, char** argv);
