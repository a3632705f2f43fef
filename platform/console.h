// The sysop's local console: an 80x25 grid of PC text cells (character byte,
// attribute byte) with a text window and a cursor, behaving like the DOS
// console. This grid is the video memory that the kit writes directly; the
// console view shows it on the sysop's terminal and the screen dump saves it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
// Glyphs go onto the grid this many cells at a time, the cells past a run
// kept as they were; a stored row has room for a block from its last column.
constexpr size_t kGlyphBlock = 16;
constexpr int kRowSlack = static_cast<int>(kGlyphBlock) - 1;

struct Cell {
  uint8_t ch;
  uint8_t attr;
};

constexpr std::array<uint8_t, kScreenRows> kRowsInOrder = [] {
  std::array<uint8_t, kScreenRows> rows{};
  for (size_t r = 0; r < kScreenRows; ++r) rows[r] = static_cast<uint8_t>(r);
  return rows;
}();

struct ConsoleState {
  // Row storage; rowAt tells which stored row is shown on each screen row, so
  // that scrolling the full width moves no cells. Reach cells through At.
  // Each stored row has kRowSlack cells past its last column, never shown,
  // so that a run of glyphs can be stored a whole block at a time.
  Cell cells[kScreenRows][kScreenCols + kRowSlack];
  std::array<uint8_t, kScreenRows> rowAt = kRowsInOrder;
  // A cell by 0-based row and column.
  Cell& At(int row, int col) { return cells[rowAt[static_cast<size_t>(row)]][col]; }
  const Cell& At(int row, int col) const { return cells[rowAt[static_cast<size_t>(row)]][col]; }
  // Window, absolute 1-based and inclusive.
  int winLeft, winTop, winRight, winBottom;
  // Cursor, absolute 1-based.
  int curX, curY;
  // Bumped by every change of a cell or of the cursor, so that viewers and the
  // screen dump can tell whether anything is new.
  uint64_t generation;
  // BEL characters "sounded" so far (there is no speaker).
  unsigned bells;
};

extern ConsoleState LocalScreen;

// n cells of one value, eight or four to a store.
inline void ConsoleFillCells(Cell* cells, size_t n, Cell cell) {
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

// Blank screen (spaces in attribute 7), full window, cursor home.
void ConsoleReset();

void ConsoleSetWindow(int left, int top, int right, int bottom);
// Cursor position relative to the window, 1-based.
inline int ConsoleWhereX() { return LocalScreen.curX - LocalScreen.winLeft + 1; }
inline int ConsoleWhereY() { return LocalScreen.curY - LocalScreen.winTop + 1; }
// Moves within the window; a position outside it is ignored.
inline void ConsoleGotoXY(int x, int y) {
  ConsoleState& s = LocalScreen;
  const int ax = s.winLeft + x - 1;
  const int ay = s.winTop + y - 1;
  if (x < 1 || y < 1 || ax > s.winRight || ay > s.winBottom) return;
  if (ax == s.curX && ay == s.curY) return;
  s.curX = ax;
  s.curY = ay;
  ++s.generation;
}

// One byte as the DOS console shows it: BEL beeps, BS moves left unless at the
// window's left edge, CR goes to the left edge, LF goes down and scrolls the
// window at its bottom; every other byte is drawn as its glyph and the cursor
// advances, wrapping at once at the window's right edge.
void ConsoleWriteChar(uint8_t c, uint8_t attr);
void ConsoleWriteText(std::string_view text, uint8_t attr);
// A run of bytes that are all drawn as glyphs (no BEL, BS, LF or CR), as
// ConsoleWriteChar would draw them one by one. A run that stays on the
// cursor's row is stored here, inline: most runs in a picture are a few
// characters between colour changes.
void ConsoleWriteGlyphsAcross(std::string_view glyphs, uint8_t attr);
#if defined(__SSE2__)
// One block of cells from `cells`: the first `count` (at most kGlyphBlock)
// become the block's first and second eight cells, the rest stay. The
// count costs no branch: a picture's runs are a few characters of every
// length.
inline void ConsoleBlendBlock(Cell* cells, __m128i first, __m128i second, size_t count) {
  static_assert(sizeof(Cell) == 2 && kGlyphBlock == 16);
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i in = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(count)), index);
  const __m128i inFirst = _mm_unpacklo_epi8(in, in), inSecond = _mm_unpackhi_epi8(in, in);
  auto* to = reinterpret_cast<__m128i*>(cells);
  _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(inFirst, first), _mm_andnot_si128(inFirst, _mm_loadu_si128(to))));
  _mm_storeu_si128(to + 1,
                   _mm_or_si128(_mm_and_si128(inSecond, second), _mm_andnot_si128(inSecond, _mm_loadu_si128(to + 1))));
}
#endif
// The first `count` cells of a block become glyphs[0, count) in attr;
// kGlyphBlock bytes must be readable from glyphs.
inline void ConsoleStoreGlyphBlock(Cell* cells, const uint8_t* glyphs, size_t count, uint8_t attr) {
#if defined(__SSE2__)
  const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs));
  const __m128i a = _mm_set1_epi8(static_cast<char>(attr));
  ConsoleBlendBlock(cells, _mm_unpacklo_epi8(g, a), _mm_unpackhi_epi8(g, a), count);
#else
  for (size_t i = 0; i < count; ++i) cells[i] = Cell{glyphs[i], attr};
#endif
}
// The first `count` cells of a block become `cell`.
inline void ConsoleFillCellBlock(Cell* cells, size_t count, Cell cell) {
#if defined(__SSE2__)
  const __m128i eight = _mm_set1_epi16(static_cast<short>(cell.ch | cell.attr << 8));
  ConsoleBlendBlock(cells, eight, eight, count);
#else
  for (size_t i = 0; i < count; ++i) cells[i] = cell;
#endif
}
// n glyphs from `cells` on, a block at a time; n rounded up to whole blocks
// must be readable from glyphs and fit in the stored row.
inline void ConsoleStoreGlyphs(Cell* cells, const uint8_t* glyphs, size_t n, uint8_t attr) {
  size_t k = 0;
  do {
    ConsoleStoreGlyphBlock(cells + k, glyphs + k, n - k < kGlyphBlock ? n - k : kGlyphBlock, attr);
    k += kGlyphBlock;
  } while (k < n);
}
inline void ConsoleWriteGlyphs(std::string_view glyphs, uint8_t attr) {
  ConsoleState& s = LocalScreen;
  const size_t n = glyphs.size();
  if (static_cast<int>(n) >= s.winRight - s.curX + 1) {
    ConsoleWriteGlyphsAcross(glyphs, attr);
    return;
  }
  Cell* cells = &s.At(s.curY - 1, s.curX - 1);
  if (n < kGlyphBlock) {
    // A few, often one written on its own: a cell at a time.
    for (size_t i = 0; i < n; ++i) cells[i] = Cell{static_cast<uint8_t>(glyphs[i]), attr};
  } else {
    // Fewer than a row's cells: copied where whole blocks can be read.
    uint8_t local[kScreenCols + kGlyphBlock];
    std::memcpy(local, glyphs.data(), n);
    ConsoleStoreGlyphs(cells, local, n, attr);
  }
  s.curX += static_cast<int>(n);
  ++s.generation;
}
// The same for a run with `readable` >= n bytes readable from its start:
// where whole blocks can be read, straight from the run.
inline void ConsoleWriteGlyphRun(const uint8_t* glyphs, size_t n, size_t readable, uint8_t attr) {
  ConsoleState& s = LocalScreen;
  if (static_cast<int>(n) >= s.winRight - s.curX + 1 || readable < ((n + kGlyphBlock - 1) & ~(kGlyphBlock - 1))) {
    ConsoleWriteGlyphs(std::string_view(reinterpret_cast<const char*>(glyphs), n), attr);
    return;
  }
  ConsoleStoreGlyphs(&s.At(s.curY - 1, s.curX - 1), glyphs, n, attr);
  s.curX += static_cast<int>(n);
  ++s.generation;
}
// One glyph n times, as ConsoleWriteGlyphs would draw the run; inline in
// the same way.
void ConsoleRepeatGlyphAcross(uint8_t glyph, size_t n, uint8_t attr);
inline void ConsoleRepeatGlyph(uint8_t glyph, size_t n, uint8_t attr) {
  ConsoleState& s = LocalScreen;
  if (static_cast<int>(n) >= s.winRight - s.curX + 1) {
    ConsoleRepeatGlyphAcross(glyph, n, attr);
    return;
  }
  // A block at a time, as a run of glyphs is stored.
  Cell* cells = &s.At(s.curY - 1, s.curX - 1);
  size_t k = 0;
  do {
    ConsoleFillCellBlock(cells + k, n - k < kGlyphBlock ? n - k : kGlyphBlock, Cell{glyph, attr});
    k += kGlyphBlock;
  } while (k < n);
  s.curX += static_cast<int>(n);
  ++s.generation;
}
constexpr bool ConsoleIsGlyph(uint8_t c) { return c != 0x07 && c != 0x08 && c != 0x0A && c != 0x0D; }

void ConsoleClearWindow(uint8_t attr);  // cursor to the window's top left
void ConsoleClearEol(uint8_t attr);     // from the cursor to the window's right edge
void ConsoleInsertLine(uint8_t attr);   // at the cursor row; the window's last row falls off
void ConsoleDeleteLine(uint8_t attr);   // at the cursor row; a blank row enters at the bottom
void ConsoleScrollUp(uint8_t attr);     // the whole window up one row

// Direct cell access, absolute 1-based positions; out-of-range positions are
// ignored on write and read as a blank.
Cell ConsoleGetCell(int col, int row);
void ConsolePutCell(int col, int row, Cell cell);
