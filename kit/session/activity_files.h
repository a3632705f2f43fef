// Activity files a door keeps of its own besides the kit's (native paths,
// absolute): DoorClearActivity deletes them with the kit's, so every end of
// the program removes them.
#pragma once
#include <string>
#include <vector>

struct ActivityFiles {
  std::vector<std::string> DoorFiles;
};
