/*
 * Paints the menu row, which the items share with a fading text. Each drawing sets its own text
 * colour and ends by parking the cursor through RestCursor. DrawMenuBar also puts the background
 * back to 0, because ClearMenuBar and FadeText set only the foreground and rely on it.
 */
#include "door/menu_bar.h"

#include "kit/output/output_channel.h"
#include "kit/output/screen_writer.h"
#include "kit/session/key_input.h"

using namespace wall_layout;

void RestCursor() { DoorGotoXY(kRestColumn, kRestRow); }

std::string BracketedLabel(std::string_view label) {
  std::string marked(label);
  const size_t first = marked.find_first_not_of(' ');
  const size_t last = marked.find_last_not_of(' ');
  // "  Quit  " becomes " [Quit] ". A side with no blank gets no bracket, and an all-blank label
  // stays as it is, so the width never changes.
  if (first != std::string::npos && first > 0) marked[first - 1] = '[';
  if (last != std::string::npos && last + 1 < marked.size()) marked[last + 1] = ']';
  return marked;
}

void DrawMenuBar(MenuItem selectedItem) {
  for (int i = 0; i < kMenuItems; ++i) {
    const MenuItemPlace& item = kMenuItemPlaces[i];
    DoorGotoXY(item.column, kMenuRow);
    const bool selected = i == static_cast<int>(selectedItem);
    if (selected) {
      DoorTextColor(15);
      DoorTextBackground(1);
    } else {
      DoorTextColor(8);
      DoorTextBackground(0);
    }
    WriteText(selected && Emulation() == EmulationKind::Plain ? BracketedLabel(item.label) : item.label);
  }
  DoorTextBackground(0);
  RestCursor();
}

void ClearMenuBar() {
  DoorTextColor(0);
  DoorGotoXY(kMenuBarColumn, kMenuRow);
  WriteText(std::string(kMenuBarWidth, ' '));
  RestCursor();
}

void FadeText(uint8_t x, uint8_t y, std::string_view text) {
  ClearMenuBar();
  // The last colour, 0 on background 0, wipes the text, so no delay follows it.
  const uint8_t colors[6] = {8, 7, 15, 7, 8, 0};
  for (int i = 0; i < 6; ++i) {
    DoorTextColor(colors[i]);
    DoorGotoXY(x, y);
    WriteText(text);
    RestCursor();
    if (i < 5) DoorDelay(70);
  }
}
