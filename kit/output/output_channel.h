// The kit's text channel, the top of the output pipeline. Once DoorInit binds
// it, everything the door or the kit writes (WriteText, WriteLine) goes
// through DoorOutput: in pieces of at most 128 bytes, each piece through the
// centring step (centring.h), each byte through the AVATAR stage and the
// embedded-code expander, then to the caller's sink (SendToCaller) and the
// local ANSI stage, with the session checks run after every piece. Runs that
// no stage changes take the last two at once. No stage writes: the centring
// column and what a code asks for come back to the driver here, which writes
// their text (a plain caller's cursor walk, a prompt) through the stages. Before binding (and after the
// end restores it) the standard output is the local console alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/output/output_state.h"

// Puts the kit's device in place of standard input and output, and back.
void BindTextChannel();
void RestoreConsoleStreams();

// Write and WriteLn of standard output.
void WriteText(std::string_view text);
void WriteLine(std::string_view text = {});

// Writes text that must be shown as it stands, never read as embedded codes
// (a caller's line, a name from a record).
void WriteLiteral(std::string_view text);

// An AVATAR sequence left unfinished (a display file that ends inside one)
// is shown as the text it is, rather than swallowing what comes next.
void FlushAvatarPending();

// Processes what is waiting in DoorOutput's buffer (the flush of a write).
void FlushDoorOutput();

// ReadLn of standard input: a line typed on either side, echoed.
std::string DoorReadLine();

// The door's cursor and clear operations: their codes go to the caller and
// the console at once (screen_writer.h); a plain caller's cursor walk, the
// spaces of a clear to the line's end and the characters of a repeat are
// written through the stages below the channel like any text.
void DoorGotoXY(uint8_t x, uint8_t y);
void DoorClrScr();
void DoorClrEol();
void DoorRepeatChar(char ch, uint8_t count);
