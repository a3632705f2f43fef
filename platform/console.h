// The sysop's local console: an 80x25 grid of PC text cells (character byte,
// attribute byte) with a text window and a cursor, behaving like the DOS
// console. This grid is the video memory that the kit writes directly; the
// console view shows it on the sysop's terminal and the screen dump saves it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
// Glyphs go onto the grid this many cells at a time, the cells past a run
// kept as they were.
constexpr size_t kGlyphBlock = 16;
// The cells past a row's last column that a block stored from that column
// touches (and keeps as they were): each stored row has them, never shown.
constexpr int kBlockOverhangCells = static_cast<int>(kGlyphBlock) - 1;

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
  // Each stored row has kBlockOverhangCells past its last column, so that a
  // run of glyphs can be stored a whole block at a time.
  Cell cells[kScreenRows][kScreenCols + kBlockOverhangCells];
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

// The process has one local console, and the screen code writes its cells on
// the hottest path of the output (an inlined store per run of glyphs): one
// object, reached directly, rather than a pointer handed through every call.
extern ConsoleState LocalScreen;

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
// A run of bytes that are all drawn as glyphs (ConsoleIsGlyph: no BEL, BS,
// LF or CR), as ConsoleWriteChar would draw them one by one. Most runs in a
// picture are a few characters between colour changes, often one written on
// its own: a run that stays on the cursor's row is stored here, inline, a
// cell at a time when it is shorter than a block, else a block at a time.
void ConsoleWriteGlyphsAcross(std::string_view glyphs, uint8_t attr);
void ConsoleStoreGlyphBlocks(const uint8_t* glyphs, size_t n, size_t readable, uint8_t attr);
inline void ConsoleWriteGlyphs(std::string_view glyphs, uint8_t attr) {
  ConsoleState& s = LocalScreen;
  const size_t n = glyphs.size();
  if (static_cast<int>(n) >= s.winRight - s.curX + 1) {
    ConsoleWriteGlyphsAcross(glyphs, attr);
    return;
  }
  if (n >= kGlyphBlock) {
    ConsoleStoreGlyphBlocks(reinterpret_cast<const uint8_t*>(glyphs.data()), n, n, attr);
    return;
  }
  Cell* cells = &s.At(s.curY - 1, s.curX - 1);
  for (size_t i = 0; i < n; ++i) cells[i] = Cell{static_cast<uint8_t>(glyphs[i]), attr};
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
  ConsoleStoreGlyphBlocks(glyphs, n, readable, attr);
}
// One glyph n times, as ConsoleWriteGlyphs would draw the run.
void ConsoleRepeatGlyph(uint8_t glyph, size_t n, uint8_t attr);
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
