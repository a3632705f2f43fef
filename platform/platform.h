// Start of either program: takes the platform's own options off the command
// line (--screen-dump FILE), clears the local console, shows it on the sysop's
// terminal when there is one, starts the keyboard and the signal watch.
#pragma once

void PlatformStart(int& argc, char** argv);
