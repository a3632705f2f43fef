// The local terminal emulator: the two stages of the output pipeline that
// render AVATAR and ANSI sequences on the sysop's console while the caller's
// terminal interprets them itself. The parsing is in terminal_parser.h; this
// side applies what the parsers yield to the console (and, for AVATAR, sends
// the caller its sequences). Each stage is handed the pipeline it works on:
// its own state, the attribute it writes in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/output/output_state.h"
#include "kit/output/terminal_parser.h"

// Drops any half-collected AVATAR or ANSI sequence, clears insert mode and
// the saved ANSI cursor. The running door never needs it (the stages' state
// lasts the whole run); tests use it to start from a known state.
void ResetTerminalEmulator(OutputPipeline& out);

// First stage: collects AVATAR sequences, executes each complete one locally
// and sends it to the caller whole; every other byte comes back as text.
std::string AvatarStage(OutputPipeline& out, uint8_t c);
// While no sequence is being collected, every byte but AvatarStartsSequence's
// comes back from AvatarStage as it is, with nothing else done.
bool AvatarIdle(const OutputPipeline& out);
// With no sequence being collected: does with a whole sequence (all of its
// bytes there) what AvatarStage does with it, byte by byte, at its last byte.
void AvatarTakeWholeSequence(OutputPipeline& out, std::string_view sequence);

// Last stage: interprets ESC sequences on the local console and writes every
// other byte to LocalConsole.
void AnsiStage(OutputPipeline& out, uint8_t c);
// The same for a run of bytes; plain text goes onto the console a run at once.
void AnsiStageText(OutputPipeline& out, std::string_view text);

// Both stages at once on the local console, for a writer that sends the
// caller the bytes as they stand: with no AVATAR sequence being collected,
// takes bytes from the start while `classes` passes them (any byte marked
// kAnsiStop ends the run: bytes some other stage acts on) or, from a byte
// marked kAnsiHandOff, they make a whole AVATAR sequence; how many.
size_t TerminalShowRun(OutputPipeline& out, std::string_view bytes, const AnsiClassTable& classes);

// The local console's own output stream: a character in CurrentAttr.
void WriteLocalChar(const OutputPipeline& out, uint8_t c);

// Gives up an AVATAR sequence still being collected: its bytes, which the
// caller of this must show as text.
std::string AvatarTakePending(OutputPipeline& out);
