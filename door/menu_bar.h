// The menu bar's row: the four items with the selected one lit, the row
// cleared for what shares it, and the fade of a text in and out there.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "door/wall_layout.h"

// The cursor to its place between drawings.
void RestCursor();
void DrawMenuBar(wall_layout::MenuItem selected);
void ClearMenuBar();
void FadeText(uint8_t x, uint8_t y, std::string_view text);
// A selected item shown without colour: its word in brackets, in the blanks
// around it, so that the letters stay where they are.
std::string BracketedLabel(std::string_view label);
