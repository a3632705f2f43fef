/*
 * Walks the byte stream once, turning colour codes into a running attribute and all drawing into
 * single-cell writes at a linear position that PutAt bounds.
 */
#include "setup/crunched_screen.h"

#include <cstdint>

#include "platform/console.h"

namespace {

constexpr int kCells = kScreenCols * kScreenRows;

// The position advances even when the cell is dropped; the console counts from 1, so position
// kScreenCols is column 1, row 2.
void PutAt(int& pos, uint8_t ch, uint8_t attr) {
  if (pos >= 0 && pos < kCells) ConsolePutCell(pos % kScreenCols + 1, pos / kScreenCols + 1, Cell{ch, attr});
  ++pos;
}

}  // namespace

void DecodeCrunched(std::string_view bytes) {
  uint8_t attr = 0;
  int lineStart = 0;
  int pos = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (b <= 0x0F) {
      attr = static_cast<uint8_t>((attr & 0xF0) | b);
    } else if (b <= 0x17) {
      // Mask 8Fh keeps foreground and bit 7: 13h on attribute 0Fh gives 3Fh.
      attr = static_cast<uint8_t>((attr & 0x8F) | ((b - 0x10) << 4));
    } else if (b == 0x18) {
      // Counted from the row's start, not from pos, so short or overfull rows still step down
      // exactly one.
      lineStart += kScreenCols;
      pos = lineStart;
    } else if (b == 0x19) {
      if (i + 1 >= bytes.size()) break;  // a run cut off at the end draws nothing
      // The stored count is one less than the run: 0 draws one cell, 255 draws 256.
      const int count = static_cast<uint8_t>(bytes[++i]) + 1;
      for (int k = 0; k < count; ++k) PutAt(pos, ' ', attr);
    } else if (b == 0x1A) {
      if (i + 2 >= bytes.size()) break;
      const int count = static_cast<uint8_t>(bytes[i + 1]) + 1;
      const auto ch = static_cast<uint8_t>(bytes[i + 2]);
      i += 2;
      for (int k = 0; k < count; ++k) PutAt(pos, ch, attr);
    } else if (b == 0x1B) {
      attr ^= 0x80;
    } else if (b >= 0x20) {
      PutAt(pos, b, attr);
    }  // 1Ch-1Fh carry nothing
  }
}
