// A line typed on this board also goes to the linked echo area as a new
// message, for the tosser to scan out to the other boards.
#pragma once
#include <cstdint>
#include <string_view>

constexpr const char* kSerialFileName = "QUIPWALL.MID";

// Reads QUIPWALL.FTN at the door's start. A bad file is logged and the wall
// stays unlinked; no file, nothing happens.
void StartEchoLink();

// The next MSGID serial: never below the clock's seconds, always above the
// last one given, kept in QUIPWALL.MID beside the wall so that every node of
// the board counts on from the same number.
uint32_t NextMsgidSerial();

// Writes the stored line to the area when the wall is linked. A failure (a
// missing directory, a full disk) is logged; the line on the wall stays.
void ExportWallLine(std::string_view author, std::string_view coded);
