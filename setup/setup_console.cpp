/*
 * Turns the setup program's drawing calls into console calls, handing the one remembered attribute
 * to each text write and clear.
 */
#include "setup/setup_console.h"

#include "platform/console.h"

// Bits 4-6, the background, survive: 0x17 with colour 4 becomes 0x14.
void SetupConsole::SetColour(int colour) { textAttr = static_cast<uint8_t>((textAttr & 0x70) | (colour & 0x8F)); }

void SetupConsole::MoveTo(int col, int row) { ConsoleGotoXY(col, row); }
void SetupConsole::Write(std::string_view text) { ConsoleWriteText(text, textAttr); }
void SetupConsole::WriteChar(uint8_t c) { ConsoleWriteChar(c, textAttr); }

void SetupConsole::WriteAt(int col, int row, std::string_view text) {
  MoveTo(col, row);
  Write(text);
}

void SetupConsole::Clear() { ConsoleClearWindow(textAttr); }

void SetupConsole::PutCell(int col, int row, uint8_t ch, uint8_t attr) { ConsolePutCell(col, row, Cell{ch, attr}); }
