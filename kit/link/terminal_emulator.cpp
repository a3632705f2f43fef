#include "kit/link/terminal_emulator.h"

#include "kit/link/screen_writer.h"
#include "platform/console.h"

bool AvatarInsert = false;

// Sequences are rendered once the display-file pipeline lands; until then the
// stages carry bytes through unchanged.
std::string AvatarStage(uint8_t c) { return std::string(1, static_cast<char>(c)); }

void AnsiStage(uint8_t c) { LocalConsoleWrite(c); }

void LocalConsoleWrite(uint8_t c) { ConsoleWriteChar(c, CurrentAttr); }
