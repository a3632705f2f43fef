// DOOR32.SYS, the drop file of today's door hosts: eleven text lines naming
// the caller's line (local, serial, or a telnet socket the door inherits),
// the caller and the node.
#pragma once
#include <string_view>

#include "kit/session/drop_file_record.h"

// Reads the file's text as drop files are read (drop_file.h).
bool ParseDoor32(std::string_view text, DropFile& out, DropFileFault& fault);
