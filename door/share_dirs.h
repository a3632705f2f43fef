// Where the installed backgrounds are: the door's display files are looked for
// in its data directory first and in these last, so a door installed, or
// copied out of an install on its own, still draws its background.
#pragma once
#include <string>
#include <vector>

// share/quipwall beside the program's bin directory, then the directory this
// build installs them to; each with a trailing '/', without repeats.
std::vector<std::string> InstalledShareDirs();
