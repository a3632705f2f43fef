// The setup program's console writes: a text colour that the following writes
// use (as the DOS CRT unit keeps it), the cursor, and direct cell writes.
#pragma once
#include <cstdint>
#include <string_view>

struct SetupConsole {
  uint8_t textAttr = 7;  // the colour the following writes use (the CRT unit's TextAttr)

  // Foreground 0-15 (and the blink bit of 128 and above); the background stays.
  void SetColour(int colour);
  void MoveTo(int col, int row);
  // At the cursor in the current colour, as the DOS console writes.
  void Write(std::string_view text);
  void WriteChar(uint8_t c);
  void WriteAt(int col, int row, std::string_view text);
  // The whole screen in the current colour; cursor to the top left.
  void Clear();
  // Straight into the screen cell, cursor and current colour unchanged.
  void PutCell(int col, int row, uint8_t ch, uint8_t attr);
};
