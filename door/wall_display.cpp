#include "door/wall_display.h"

#include "door/wall_layout.h"
#include "kit/output/output_channel.h"
#include "kit/output/screen_writer.h"
#include "platform/console.h"

using namespace wall_layout;

namespace {

void WriteChar(uint8_t c) {
  const char ch = static_cast<char>(c);
  WriteLiteral(std::string_view(&ch, 1));
}

// Draws an entry on the given row, as the wall shows it; gives the column
// after its last character.
int DrawEntry(const DoorConfig& config, const WallEntry& entry, int row) {
  DrawClassText(kTextColumn, static_cast<uint8_t>(row), entry.author, config.NameColorLow, config.NameColorNorm,
                config.NameColorHigh);
  const int start = kTextColumn + static_cast<int>(entry.author.size());
  DoorGotoXY(static_cast<uint8_t>(start > 255 ? 255 : start), static_cast<uint8_t>(row));
  return start + DrawCodedLine(entry.line);
}

}  // namespace

CharClass ClassOf(uint8_t c) {
  if (c == 0) return CharClass::None;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return CharClass::High;
  if (c >= 'a' && c <= 'z' && c != 'a' && c != 'e' && c != 'i' && c != 'o' && c != 'u') return CharClass::Low;
  return CharClass::Norm;
}

uint8_t ClassColor(uint8_t c, uint8_t low, uint8_t norm, uint8_t high) {
  switch (ClassOf(c)) {
    case CharClass::High: return high;
    case CharClass::Low: return low;
    default:
      // 00h has no class of its own; it is drawn like the blanks around it.
      return norm;
  }
}

void DrawClassText(uint8_t x, uint8_t y, std::string_view text, uint8_t low, uint8_t norm, uint8_t high) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    DoorTextColor(ClassColor(c, low, norm, high));
    const size_t col = x + i;
    DoorGotoXY(static_cast<uint8_t>(col > 255 ? 255 : col), y);
    WriteChar(c);
  }
}

int DrawCodedLine(std::string_view coded) {
  int pairs = 0;
  for (size_t i = 0; i < coded.size(); i += 2) {
    // Attribute bytes below 28h only come from a damaged file; they wrap
    // round to a colour as the byte arithmetic gives.
    DoorTextColor(ColourOfCode(coded[i]));
    if (i + 1 >= coded.size()) break;
    WriteChar(static_cast<uint8_t>(coded[i + 1]));
    ++pairs;
  }
  return pairs;
}

void DrawWall(const DoorConfig& config) {
  for (int i = 0; i < kWallEntries; ++i) DrawEntry(config, WallStore.entries[i], kFirstWallRow + i);
}

void DrawWallScrolled(const DoorConfig& config) {
  // All but the oldest, each a row up; the newest row left for the entry.
  for (int i = 1; i < kWallEntries; ++i) {
    const int end = DrawEntry(config, WallStore.entries[i], kFirstWallRow + i - 1);
    for (int col = end; col < kTextEndColumn; ++col) WriteText(" ");
  }
  DoorGotoXY(kTextColumn, kEntryRow);
  for (int i = kTextColumn; i < kTextEndColumn; ++i) {
    DoorTextColor(8);
    WriteText(" ");
  }
}
