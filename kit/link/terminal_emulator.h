// The local terminal emulator: the two stages of the output pipeline that
// render AVATAR and ANSI sequences on the sysop's console while the caller's
// terminal interprets them itself.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

extern bool AvatarInsert;  // AVATAR insert mode

// First stage: collects AVATAR sequences, executes each complete one locally
// and sends it to the caller whole; every other byte comes back as text.
std::string AvatarStage(uint8_t c);
// While no sequence is being collected, every byte but these comes back from
// AvatarStage as it is, with nothing else done.
bool AvatarIdle();
constexpr bool AvatarStartsSequence(uint8_t c) { return c == 0x0C || c == 0x16 || c == 0x19; }

// Last stage: interprets ESC sequences on the local console and writes every
// other byte to LocalConsole.
void AnsiStage(uint8_t c);
// The same for a run of bytes; plain text goes onto the console a run at once.
void AnsiStageText(std::string_view text);

// The local console's own output stream: a character in CurrentAttr.
void LocalConsoleWrite(uint8_t c);

// Drops any half-collected AVATAR or ANSI sequence, clears insert mode and
// the saved ANSI cursor. The running door never needs it (the stages' state
// lasts the whole run); tests use it to start from a known state.
void ResetTerminalEmulator();

// Gives up an AVATAR sequence still being collected: its bytes, which the
// caller of this must show as text.
std::string AvatarTakePending();
