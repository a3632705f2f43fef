// Start of either program: takes the platform's own options off the command
// line (--screen-dump FILE, and the link options where the program takes a
// link), refuses any other option (a command-line error, see
// command_line.h), clears the local console, shows it on the sysop's
// terminal when there is one, starts the keyboard and the signal watch.
#pragma once

void PlatformStart(int& argc, char** argv);
