// Start of either program: takes the platform's own options off the command
// line (--screen-dump FILE, and the link options where the program takes a
// link), refuses any other option (a command-line error, see
// command_line.h), clears the local console, asks for it on the sysop's
// terminal when there is one (it comes up when first needed, see
// console_view.h), starts the keyboard and the signal watch.
#pragma once
#include <string>

void PlatformStart(int& argc, char** argv);

// The caller turned out to be on standard input or output (a drop file said
// so after the start): the sysop's screen and keyboard are let go, so that
// nothing is drawn on the caller's line and no key of the caller's is taken
// for the sysop's.
void PlatformCallerOnStdio();

// The same for a terminal device a drop file names, when it is the program's
// own terminal (DeviceIsOwnTerminal, platform/link.h): true when it was.
bool PlatformCallerOnDevice(const std::string& path);
