// The twit list: callers who may read the wall but not add to it, named in
// a file the sysop keeps (--twit-list FILE), one name a line. Names match
// whatever their case; a line whose first character that is not a blank is
// '#' is a comment, and blank lines are skipped. The file is read once, as
// the command line is taken, the way host files are read: a regular file
// only, through trusted links only.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct TwitList {
  bool on = false;
  std::vector<std::string> keys;  // CallerKey of each name
};

// The names of a file's bytes as keys (CallerKey). A name in UTF-8 is taken
// as the code page 437 text the host records hold.
std::vector<std::string> ParseTwitList(std::string_view bytes);
// Reads the file into list; false with why when it cannot be read.
bool LoadTwitList(const std::string& path, TwitList& list, std::string& why);
bool OnTwitList(const TwitList& list, std::string_view callerName);
