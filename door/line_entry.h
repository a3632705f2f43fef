// Typing one line onto the wall: the colour prompt, the flashing characters,
// the colour keys, and the line stored as typed, class-coloured or censored.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door_state.h"

constexpr const char* kColourPrompt = "Use Arrows to Choose Color \xE8 Current:";
constexpr const char* kAuthorSeparator = " \xE8 ";
// What the caller reads when a line waits for the wall or goes nowhere; each
// fits the menu bar's place.
constexpr const char* kWallBusyText = "The wall is busy, one moment...";
constexpr const char* kNotStoredBusyText = "Your line was not stored: the wall is busy.";
constexpr const char* kNotStoredFaultText = "Your line was not stored: write error.";
// A caller on the twit list, at the pick.
constexpr const char* kTwitListText = "You may read the wall but not write on it.";

// The caller's name and handle as the host's exit record holds them.
std::string CallerName();
std::string CallerHandle();

void ClearEntryFlags(EntryState& entry);
// The line typed in door.entry for the item door.MenuChoice under `author`,
// and stored; door says how it ended.
void EnterLine(DoorRun& door, std::string_view author);

// The colour rules of the arrow keys.
uint8_t ColourLeft(uint8_t c);
uint8_t ColourRight(uint8_t c);
uint8_t ColourToggle(uint8_t c);
