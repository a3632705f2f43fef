// The setup program's console writes: a text colour that the following writes
// use (as the DOS CRT unit keeps it), the cursor, and direct cell writes.
#pragma once
#include <cstdint>
#include <string_view>

// Foreground 0-15 (and the blink bit of 128 and above); the background stays.
void SetupTextColor(int colour);
void SetupGotoXY(int col, int row);
// At the cursor in the current colour, as the DOS console writes.
void SetupWrite(std::string_view text);
void SetupWriteChar(uint8_t c);
void SetupWriteAt(int col, int row, std::string_view text);
// The whole screen in the current colour; cursor to the top left.
void SetupClrScr();
// Straight into the screen cell, cursor and current colour unchanged.
void SetupPutCell(int col, int row, uint8_t ch, uint8_t attr);
