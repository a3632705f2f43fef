// Screen pictures stored in TheDraw's crunched encoding: colour, blank-run,
// character-run and row-end bytes around the characters themselves.
#pragma once
#include <string_view>

// Draws the image into the local console's cells from the top-left cell, with
// the attribute starting at 0. Cells the image does not reach keep what they
// held; whatever would fall below the last row is dropped.
void DecodeCrunched(std::string_view bytes);
