// Where the wall's screen puts things, in the kit's screen coordinates
// (columns from 1 at the left, rows from 1 at the top, as DoorGotoXY takes
// them): the wall of entries, the line being typed in place of its newest,
// and the menu bar's row, which the spinners, the colour prompt, the notes
// and the credit line share.
#pragma once
#include <cstdint>

#include "door/wall_store.h"

namespace wall_layout {

// The wall: the oldest entry on the first row, the newest on the last.
constexpr uint8_t kFirstWallRow = 11;
constexpr uint8_t kLastWallRow = kFirstWallRow + kWallEntries - 1;
// Each entry's author starts here, its line right after the author.
constexpr uint8_t kTextColumn = 7;
// Where an entry's row ends: a redrawn row is blanked up to it, and the
// last character typed goes in the column before it.
constexpr uint8_t kTextEndColumn = 75;
constexpr uint8_t kLastTypedColumn = kTextEndColumn - 1;

// The line being typed takes the newest entry's row, the wall scrolled up one
// row above it.
constexpr uint8_t kEntryRow = kLastWallRow;
// Before the censor text is drawn over an advert, the typed line is blanked
// this wide from its first column.
constexpr uint8_t kAdvertBlankWidth = 56;

// The cursor rests at the left of the row below the wall between drawings;
// the cell beside it holds the typing colour.
constexpr uint8_t kRestColumn = 1;
constexpr uint8_t kRestRow = kLastWallRow + 1;
constexpr uint8_t kTypingColourColumn = kRestColumn + 1;

// The menu bar: four items side by side, each a fixed-width label.
constexpr uint8_t kMenuRow = kRestRow + 1;
constexpr uint8_t kMenuBarColumn = 17;
constexpr uint8_t kMenuBarWidth = 47;
// A note in the menu bar's place is centred on this column.
constexpr uint8_t kMenuCentreColumn = 41;
// The spinners either side of the menu bar, "[x]", three columns each.
constexpr uint8_t kLeftSpinnerColumn = 13;
constexpr uint8_t kRightSpinnerColumn = 65;
// Line entry's colour prompt in the menu bar's place, and its swatch of the
// typing colour.
constexpr uint8_t kColourPromptColumn = 21;
constexpr uint8_t kSwatchColumn = 59;
// The credit line that fades in and out at the end.
constexpr uint8_t kCreditColumn = 23;

// The menu's items, left to right.
enum class MenuItem : uint8_t { Handle, Name, Anonymous, Quit };
constexpr int kMenuItems = 4;

struct MenuItemPlace {
  uint8_t column;
  const char* label;  // the item's width, its word centred in blanks
};
constexpr MenuItemPlace kMenuItemPlaces[kMenuItems] = {
    {17, "   HANDLE   "}, {29, "    NAME    "}, {41, " ANONYMOUS "}, {52, "    QUiT    "}};

}  // namespace wall_layout
