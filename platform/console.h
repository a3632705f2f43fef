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
// ConsoleWriteChar would draw them one by one.
void ConsoleWriteGlyphs(std::string_view glyphs, uint8_t attr);
// The glyphs at the start of text, up to the first byte that is not one or
// is ESC (which starts a sequence for the terminal emulator); how many.
size_t ConsoleWriteLeadingGlyphs(std::string_view text, uint8_t attr);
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

