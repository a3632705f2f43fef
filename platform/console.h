// The sysop's local console: an 80x25 grid of PC text cells (character byte,
// attribute byte) with a text window and a cursor, behaving like the DOS
// console. This grid is the video memory that the kit writes directly; the
// console view shows it on the sysop's terminal and the screen dump saves it.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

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
  Cell cells[kScreenRows][kScreenCols];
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

// n cells of one value, four to a store.
inline void ConsoleFillCells(Cell* cells, size_t n, Cell cell) {
  static_assert(sizeof(Cell) == 2);
  const uint16_t one = static_cast<uint16_t>(cell.ch | cell.attr << 8);
  const uint64_t four = one * 0x0001000100010001ULL;
  for (; n >= 4; n -= 4, cells += 4) std::memcpy(cells, &four, sizeof four);
  for (; n > 0; --n) *cells++ = cell;
}

// Blank screen (spaces in attribute 7), full window, cursor home.
void ConsoleReset();

void ConsoleSetWindow(int left, int top, int right, int bottom);
// Cursor position relative to the window, 1-based.
int ConsoleWhereX();
int ConsoleWhereY();
// Moves within the window; a position outside it is ignored.
void ConsoleGotoXY(int x, int y);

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
inline void ConsoleWriteGlyphs(std::string_view glyphs, uint8_t attr) {
  ConsoleState& s = LocalScreen;
  const size_t n = glyphs.size();
  if (static_cast<int>(n) >= s.winRight - s.curX + 1) {
    ConsoleWriteGlyphsAcross(glyphs, attr);
    return;
  }
  Cell* cells = &s.At(s.curY - 1, s.curX - 1);
  for (size_t i = 0; i < n; ++i) cells[i] = Cell{static_cast<uint8_t>(glyphs[i]), attr};
  s.curX += static_cast<int>(n);
  ++s.generation;
}
// The same for a run with sixteen bytes readable from its start: a run of at
// most sixteen that stays on the row is stored as sixteen cells at once,
// those past the run kept as they were, so that its length costs no branch
// (a picture's runs are a few characters of every length).
constexpr size_t kShortGlyphRun = 16;
inline void ConsoleWriteShortGlyphs(const uint8_t* glyphs, size_t n, uint8_t attr) {
  ConsoleState& s = LocalScreen;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr int kCells = static_cast<int>(kShortGlyphRun);
    if (n <= kShortGlyphRun && s.curX + kCells - 1 <= kScreenCols && static_cast<int>(n) < s.winRight - s.curX + 1) {
      Cell* cells = &s.At(s.curY - 1, s.curX - 1);
      const uint64_t high = uint64_t{attr} * 0x0100010001000100ULL;
      const unsigned bits = static_cast<unsigned>(n) * 16;
      for (unsigned k = 0; k < kShortGlyphRun / 4; ++k) {
        uint32_t four32;
        std::memcpy(&four32, glyphs + 4 * k, 4);
        // Four glyph bytes into four cells' low bytes, the attribute above each.
        uint64_t four = four32;
        four = (four | four << 16) & 0x0000FFFF0000FFFFULL;
        four = ((four | four << 8) & 0x00FF00FF00FF00FFULL) | high;
        // Ones over this block's cells past the run.
        const unsigned done = 64 * k, in = bits > done ? bits - done : 0;
        const uint64_t keep = in >= 64 ? 0 : ~0ULL << in;
        uint64_t old;
        std::memcpy(&old, cells + 4 * k, 8);
        old = (old & keep) | (four & ~keep);
        std::memcpy(cells + 4 * k, &old, 8);
      }
      s.curX += static_cast<int>(n);
      ++s.generation;
      return;
    }
  }
  ConsoleWriteGlyphs(std::string_view(reinterpret_cast<const char*>(glyphs), n), attr);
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
  ConsoleFillCells(&s.At(s.curY - 1, s.curX - 1), n, Cell{glyph, attr});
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

