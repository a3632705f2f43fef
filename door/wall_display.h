// Drawing the wall in its rows (wall_layout.h), and the character classes that colour author
// names and automatically coloured lines.
#pragma once
#include <cstdint>
#include <string_view>

#include "common/quip_config.h"
#include "door/wall_store.h"

enum class CharClass { None, Low, Norm, High };

// High: digits and capitals; Low: lower-case consonants; Norm: every other
// byte from 01h up. 00h has no class.
CharClass ClassOf(uint8_t c);
uint8_t ClassColor(uint8_t c, uint8_t low, uint8_t norm, uint8_t high);

// Each character at its own position, in the colour of its class.
void DrawClassText(uint8_t x, uint8_t y, std::string_view text, uint8_t low, uint8_t norm, uint8_t high);
// From the cursor; gives the number of pairs drawn.
int DrawCodedLine(std::string_view coded);

// The wall as WallStore holds it, authors in config's name colours.
void DrawWall(const DoorConfig& config);
void DrawWallScrolled(const DoorConfig& config);
