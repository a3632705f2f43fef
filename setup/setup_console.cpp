#include "setup/setup_console.h"

#include "platform/console.h"

uint8_t SetupTextAttr = 7;

void SetupTextColor(int colour) { SetupTextAttr = static_cast<uint8_t>((SetupTextAttr & 0x70) | (colour & 0x8F)); }

void SetupGotoXY(int col, int row) { ConsoleGotoXY(col, row); }
void SetupWrite(std::string_view text) { ConsoleWriteText(text, SetupTextAttr); }
void SetupWriteChar(uint8_t c) { ConsoleWriteChar(c, SetupTextAttr); }

void SetupWriteAt(int col, int row, std::string_view text) {
  SetupGotoXY(col, row);
  SetupWrite(text);
}

void SetupClrScr() { ConsoleClearWindow(SetupTextAttr); }

void SetupPutCell(int col, int row, uint8_t ch, uint8_t attr) { ConsolePutCell(col, row, Cell{ch, attr}); }
