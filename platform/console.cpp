#include "platform/console.h"

#include <algorithm>
#include <cstring>

#include "platform/cell_blend.h"

static_assert(sizeof(Cell) == 2 && kGlyphBlock == 16, "BlendBlock stores blocks of 16 two-byte cells");

// The one local console (console.h says why it is not passed).
ConsoleState LocalScreen;

namespace {

// n cells of one value, eight or four to a store.
void FillCells(Cell* cells, size_t n, Cell cell) {
  static_assert(sizeof(Cell) == 2);
  const uint16_t one = static_cast<uint16_t>(cell.ch | cell.attr << 8);
#if defined(__SSE2__)
  const __m128i eight = _mm_set1_epi16(static_cast<short>(one));
  for (; n >= 8; n -= 8, cells += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), eight);
#endif
  const uint64_t four = one * 0x0001000100010001ULL;
  for (; n >= 4; n -= 4, cells += 4) std::memcpy(cells, &four, sizeof four);
  for (; n > 0; --n) *cells++ = cell;
}

// The first `count` cells of a block become glyphs[0, count) in attr;
// kGlyphBlock bytes must be readable from glyphs.
inline void StoreGlyphBlock(Cell* cells, const uint8_t* glyphs, size_t count, uint8_t attr) {
#if defined(__SSE2__)
  const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs));
  const __m128i a = _mm_set1_epi8(static_cast<char>(attr));
  BlendBlock(cells, _mm_unpacklo_epi8(g, a), _mm_unpackhi_epi8(g, a), count);
#else
  for (size_t i = 0; i < count; ++i) cells[i] = Cell{glyphs[i], attr};
#endif
}
// The first `count` cells of a block become `cell`.
inline void FillCellBlock(Cell* cells, size_t count, Cell cell) {
#if defined(__SSE2__)
  const __m128i eight = _mm_set1_epi16(static_cast<short>(cell.ch | cell.attr << 8));
  BlendBlock(cells, eight, eight, count);
#else
  for (size_t i = 0; i < count; ++i) cells[i] = cell;
#endif
}
// n glyphs from `cells` on, a block at a time; n rounded up to whole blocks
// must be readable from glyphs and fit in the stored row.
inline void StoreGlyphs(Cell* cells, const uint8_t* glyphs, size_t n, uint8_t attr) {
  size_t k = 0;
  do {
    StoreGlyphBlock(cells + k, glyphs + k, n - k < kGlyphBlock ? n - k : kGlyphBlock, attr);
    k += kGlyphBlock;
  } while (k < n);
}

void Touch() { ++LocalScreen.generation; }

// The stored row shown on screen row `row` (1-based), found once: a store
// through a cell may alias the row order, which At would read again each time.
Cell* RowCells(int row) { return LocalScreen.cells[LocalScreen.rowAt[static_cast<size_t>(row) - 1]]; }

void BlankRow(int row, int left, int right, uint8_t attr) {
  FillCells(RowCells(row) + (left - 1), static_cast<size_t>(right - left + 1), Cell{' ', attr});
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
  if (left < 1 || top < 1 || right > kScreenCols || bottom > kScreenRows || left > right || top > bottom) return;
  ConsoleState& s = LocalScreen;
  s.winLeft = left;
  s.winTop = top;
  s.winRight = right;
  s.winBottom = bottom;
  s.curX = left;
  s.curY = top;
  Touch();
}

void ConsoleWriteChar(uint8_t c, uint8_t attr) {
  ConsoleState& s = LocalScreen;
  switch (c) {
    case 0x07: ++s.bells; return;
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
    case 0x0A: LineFeed(attr); return;
    default: break;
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

namespace {

// Glyphs onto the grid a stretch of the cursor's row at a time, up to the
// window's right edge; put(cells, from, n) stores n of them.
template <class Put>
void WriteRun(size_t count, uint8_t attr, Put put) {
  ConsoleState& s = LocalScreen;
  size_t done = 0;
  while (done < count) {
    const int room = s.winRight - s.curX + 1;
    const size_t n = std::min(count - done, static_cast<size_t>(room < 1 ? 1 : room));
    put(RowCells(s.curY) + (s.curX - 1), done, n);
    done += n;
    if (static_cast<int>(n) < room) {
      s.curX += static_cast<int>(n);
    } else {
      s.curX = s.winLeft;
      LineFeed(attr);
    }
  }
  Touch();
}

}  // namespace

void ConsoleWriteGlyphsAcross(std::string_view glyphs, uint8_t attr) {
  const auto* from = reinterpret_cast<const uint8_t*>(glyphs.data());
  WriteRun(glyphs.size(), attr, [from, attr](Cell* cells, size_t at, size_t n) {
    // A cell is the glyph with its attribute above it: whole 16-bit stores,
    // which the compiler widens many at a time.
    static_assert(sizeof(Cell) == 2);
    const uint16_t high = static_cast<uint16_t>(attr << 8);
    uint16_t wide[kScreenCols];
    for (size_t i = 0; i < n; ++i) wide[i] = static_cast<uint16_t>(from[at + i] | high);
    std::memcpy(cells, wide, n * sizeof(Cell));
  });
}

namespace {

void RepeatGlyphAcross(uint8_t glyph, size_t n, uint8_t attr) {
  WriteRun(n, attr, [glyph, attr](Cell* cells, size_t, size_t k) { FillCells(cells, k, Cell{glyph, attr}); });
}

}  // namespace

void ConsoleStoreGlyphBlocks(const uint8_t* glyphs, size_t n, size_t readable, uint8_t attr) {
  ConsoleState& s = LocalScreen;
  Cell* cells = RowCells(s.curY) + (s.curX - 1);
  if (readable >= ((n + kGlyphBlock - 1) & ~(kGlyphBlock - 1))) {
    StoreGlyphs(cells, glyphs, n, attr);
  } else {
    // Fewer than a row's cells: copied where whole blocks can be read.
    uint8_t local[kScreenCols + kGlyphBlock];
    std::memcpy(local, glyphs, n);
    StoreGlyphs(cells, local, n, attr);
  }
  s.curX += static_cast<int>(n);
  Touch();
}

void ConsoleRepeatGlyph(uint8_t glyph, size_t n, uint8_t attr) {
  ConsoleState& s = LocalScreen;
  if (static_cast<int>(n) >= s.winRight - s.curX + 1) {
    RepeatGlyphAcross(glyph, n, attr);
    return;
  }
  // A block at a time, as a run of glyphs is stored.
  Cell* cells = RowCells(s.curY) + (s.curX - 1);
  size_t k = 0;
  do {
    FillCellBlock(cells + k, n - k < kGlyphBlock ? n - k : kGlyphBlock, Cell{glyph, attr});
    k += kGlyphBlock;
  } while (k < n);
  s.curX += static_cast<int>(n);
  Touch();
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
