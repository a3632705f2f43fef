#include "platform/console.h"

#include <algorithm>
#include <cstring>

ConsoleState LocalScreen;

namespace {

void Touch() { ++LocalScreen.generation; }

// The stored row shown on screen row `row` (1-based), found once: a store
// through a cell may alias the row order, which At would read again each time.
Cell* RowCells(int row) { return LocalScreen.cells[LocalScreen.rowAt[static_cast<size_t>(row) - 1]]; }

void BlankRow(int row, int left, int right, uint8_t attr) {
  Cell* cells = RowCells(row) + (left - 1);
  int n = right - left + 1;
  // Four blank cells a store.
  const uint16_t one = static_cast<uint16_t>(' ' | attr << 8);
  const uint64_t four = one * 0x0001000100010001ULL;
  static_assert(sizeof(Cell) == 2);
  for (; n >= 4; n -= 4, cells += 4) std::memcpy(cells, &four, sizeof four);
  for (; n > 0; --n) *cells++ = Cell{' ', attr};
}

// Moves rows [top, bottom] of the window one up or down; the row that comes in
// is blank. Across the full width only the row order changes.
void ShiftRows(int top, int bottom, bool up, uint8_t attr) {
  ConsoleState& s = LocalScreen;
  if (top > bottom) return;
  uint8_t* order = s.rowAt.data();
  if (s.winLeft == 1 && s.winRight == kScreenCols) {
    if (up) {
      const uint8_t leaving = order[top - 1];
      std::memmove(order + top - 1, order + top, static_cast<size_t>(bottom - top));
      order[bottom - 1] = leaving;
    } else {
      const uint8_t leaving = order[bottom - 1];
      std::memmove(order + top, order + top - 1, static_cast<size_t>(bottom - top));
      order[top - 1] = leaving;
    }
  } else {
    const size_t width = static_cast<size_t>(s.winRight - s.winLeft + 1) * sizeof(Cell);
    if (up) {
      for (int r = top; r < bottom; ++r) std::memcpy(&s.At(r - 1, s.winLeft - 1), &s.At(r, s.winLeft - 1), width);
    } else {
      for (int r = bottom; r > top; --r) std::memcpy(&s.At(r - 1, s.winLeft - 1), &s.At(r - 2, s.winLeft - 1), width);
    }
  }
  BlankRow(up ? bottom : top, s.winLeft, s.winRight, attr);
  Touch();
}

void LineFeed(uint8_t attr) {
  ConsoleState& s = LocalScreen;
  if (s.curY < s.winBottom) {
    ++s.curY;
    Touch();
  } else {
    ShiftRows(s.winTop, s.winBottom, true, attr);
  }
}

}  // namespace

void ConsoleReset() {
  ConsoleState& s = LocalScreen;
  s.rowAt = kRowsInOrder;
  for (int r = 1; r <= kScreenRows; ++r) BlankRow(r, 1, kScreenCols, 7);
  s.winLeft = 1;
  s.winTop = 1;
  s.winRight = kScreenCols;
  s.winBottom = kScreenRows;
  s.curX = 1;
  s.curY = 1;
  s.bells = 0;
  Touch();
}

void ConsoleSetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenCols || bottom > kScreenRows || left > right ||
      top > bottom)
    return;
  ConsoleState& s = LocalScreen;
  s.winLeft = left;
  s.winTop = top;
  s.winRight = right;
  s.winBottom = bottom;
  s.curX = left;
  s.curY = top;
  Touch();
}

int ConsoleWhereX() { return LocalScreen.curX - LocalScreen.winLeft + 1; }
int ConsoleWhereY() { return LocalScreen.curY - LocalScreen.winTop + 1; }

void ConsoleGotoXY(int x, int y) {
  ConsoleState& s = LocalScreen;
  int ax = s.winLeft + x - 1;
  int ay = s.winTop + y - 1;
  if (x < 1 || y < 1 || ax > s.winRight || ay > s.winBottom) return;
  if (ax == s.curX && ay == s.curY) return;
  s.curX = ax;
  s.curY = ay;
  Touch();
}

void ConsoleWriteChar(uint8_t c, uint8_t attr) {
  ConsoleState& s = LocalScreen;
  switch (c) {
    case 0x07:
      ++s.bells;
      return;
    case 0x08:
      if (s.curX > s.winLeft) {
        --s.curX;
        Touch();
      }
      return;
    case 0x0D:
      if (s.curX != s.winLeft) {
        s.curX = s.winLeft;
        Touch();
      }
      return;
    case 0x0A:
      LineFeed(attr);
      return;
    default:
      break;
  }
  s.At(s.curY - 1, s.curX - 1) = Cell{c, attr};
  if (s.curX < s.winRight) {
    ++s.curX;
  } else {
    s.curX = s.winLeft;
    LineFeed(attr);
  }
  Touch();
}

void ConsoleWriteGlyphs(std::string_view glyphs, uint8_t attr) {
  ConsoleState& s = LocalScreen;
  // A stretch of the cursor's row at a time, up to the window's right edge.
  const char* from = glyphs.data();
  size_t left = glyphs.size();
  while (left > 0) {
    const int room = s.winRight - s.curX + 1;
    const size_t n = std::min(left, static_cast<size_t>(room < 1 ? 1 : room));
    Cell* cells = RowCells(s.curY) + (s.curX - 1);
    for (size_t i = 0; i < n; ++i) cells[i] = Cell{static_cast<uint8_t>(from[i]), attr};
    from += n;
    left -= n;
    if (static_cast<int>(n) < room) {
      s.curX += static_cast<int>(n);
    } else {
      s.curX = s.winLeft;
      LineFeed(attr);
    }
  }
  Touch();
}

namespace {

// Bytes a run of glyphs stops at: the console's controls, and ESC.
constexpr std::array<bool, 256> kStopsRun = [] {
  std::array<bool, 256> t{};
  for (size_t c = 0; c < 256; ++c) t[c] = c == 0x1B || !ConsoleIsGlyph(static_cast<uint8_t>(c));
  return t;
}();

}  // namespace

size_t ConsoleWriteLeadingGlyphs(std::string_view text, uint8_t attr) {
  ConsoleState& s = LocalScreen;
  size_t done = 0;
  while (done < text.size()) {
    const int room = s.winRight - s.curX + 1;
    const size_t limit = std::min(text.size() - done, static_cast<size_t>(room < 1 ? 1 : room));
    Cell* cells = RowCells(s.curY) + (s.curX - 1);
    size_t n = 0;
    for (; n < limit; ++n) {
      const auto c = static_cast<uint8_t>(text[done + n]);
      if (kStopsRun[c]) break;
      cells[n] = Cell{c, attr};
    }
    done += n;
    if (n > 0 && static_cast<int>(n) >= room) {
      s.curX = s.winLeft;
      LineFeed(attr);
      continue;
    }
    s.curX += static_cast<int>(n);
    if (n < limit || done == text.size()) break;
  }
  if (done > 0) Touch();
  return done;
}

void ConsoleWriteText(std::string_view text, uint8_t attr) {
  for (char ch : text) ConsoleWriteChar(static_cast<uint8_t>(ch), attr);
}

void ConsoleClearWindow(uint8_t attr) {
  ConsoleState& s = LocalScreen;
  for (int r = s.winTop; r <= s.winBottom; ++r) BlankRow(r, s.winLeft, s.winRight, attr);
  s.curX = s.winLeft;
  s.curY = s.winTop;
  Touch();
}

void ConsoleClearEol(uint8_t attr) {
  BlankRow(LocalScreen.curY, LocalScreen.curX, LocalScreen.winRight, attr);
  Touch();
}

void ConsoleInsertLine(uint8_t attr) { ShiftRows(LocalScreen.curY, LocalScreen.winBottom, false, attr); }
void ConsoleDeleteLine(uint8_t attr) { ShiftRows(LocalScreen.curY, LocalScreen.winBottom, true, attr); }
void ConsoleScrollUp(uint8_t attr) { ShiftRows(LocalScreen.winTop, LocalScreen.winBottom, true, attr); }

Cell ConsoleGetCell(int col, int row) {
  if (col < 1 || col > kScreenCols || row < 1 || row > kScreenRows) return Cell{' ', 7};
  return LocalScreen.At(row - 1, col - 1);
}

void ConsolePutCell(int col, int row, Cell cell) {
  if (col < 1 || col > kScreenCols || row < 1 || row > kScreenRows) return;
  LocalScreen.At(row - 1, col - 1) = cell;
  Touch();
}
