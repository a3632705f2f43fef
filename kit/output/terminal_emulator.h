// The local terminal emulator: the two stages of the output pipeline that
// render AVATAR and ANSI sequences on the sysop's console while the caller's
// terminal interprets them itself.
#pragma once
#include <cstddef>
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
// With no sequence being collected: the length of the whole sequence that
// bytes starts with, when all of it is there and AvatarStage would take it
// as one; 0 otherwise. AvatarTakeWholeSequence then does what AvatarStage
// does with it, byte by byte, at its last byte; AvatarDrawWholeSequence does
// the local part only, for a writer that sends the sequence itself (all but
// a form feed, which also sends a colour of its own).
size_t AvatarWholeSequence(std::string_view bytes);
void AvatarTakeWholeSequence(std::string_view sequence);
void AvatarDrawWholeSequence(std::string_view sequence);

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
