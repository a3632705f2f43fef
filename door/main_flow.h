// The door from start to end: start-up order, the wall screen with its menu
// bar and spinners, the credit fade, and the door's own activity file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door_state.h"

constexpr const char* kActivityText = "Writing lines in QuipWaller 1.5";
extern const char* const kCreditLine;

// The activity file "USERDOES." + node in dir, its name kept in door.
void WriteActivityFile(DoorRun& door, std::string_view node, std::string_view dir, std::string_view text);
void DeleteActivityFile(const DoorRun& door, std::string_view dir);

// Start-up after the activity file: the whole screen and the arrow keys for
// the door, both screens cleared, QUIT selected.
void TakeOverTheScreen(DoorRun& door);
// After the configuration: the wall read in, the typing colour set.
void ReadTheWall(DoorRun& door);

void WallScreen(DoorRun& door);

// The whole program after the kit's start-up, under the command line's
// rules for who may add a line: never returns.
[[noreturn]] void DoorMain(int argc, char** argv, const PostRules& rules);
