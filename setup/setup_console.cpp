/*
 * Routes the setup program's screen writes to the platform console, adding the one text attribute
 * that SetupTextColor maintains. SetupPutCell takes its own attribute and leaves the kept one
 * alone.
 */
#include "setup/setup_console.h"

#include "platform/console.h"

namespace {
// The colour the following writes use, as the DOS CRT unit keeps it.
struct SetupConsoleRec {
  uint8_t textAttr = 7;
};
SetupConsoleRec SetupConsole;
}  // namespace

void SetupTextColor(int colour) {
  // 0x70 keeps the background, 0x8F takes blink and foreground: 0x07 with colour 15 becomes 0x0F.
  SetupConsole.textAttr = static_cast<uint8_t>((SetupConsole.textAttr & 0x70) | (colour & 0x8F));
}

void SetupGotoXY(int col, int row) { ConsoleGotoXY(col, row); }
void SetupWrite(std::string_view text) { ConsoleWriteText(text, SetupConsole.textAttr); }
void SetupWriteChar(uint8_t c) { ConsoleWriteChar(c, SetupConsole.textAttr); }

void SetupWriteAt(int col, int row, std::string_view text) {
  SetupGotoXY(col, row);
  SetupWrite(text);
}

void SetupClrScr() { ConsoleClearWindow(SetupConsole.textAttr); }

void SetupPutCell(int col, int row, uint8_t ch, uint8_t attr) { ConsolePutCell(col, row, Cell{ch, attr}); }
