// The screen writer: colour, cursor and clear operations applied to the local
// console and encoded, at once, for the caller's emulation (plain, ANSI or
// AVATAR). Codes go straight to the serial link; plain characters that an
// operation needs (spaces, backspaces, line ends) go through DoorOutput so that
// both sides see them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/output/emulation.h"
#include "kit/output/output_state.h"

// Both attributes back to light grey on black.
void ResetScreenWriter();

void DoorTextColor(uint8_t color);
void DoorTextBackground(uint8_t color);
void DoorLowVideo();
void DoorHighVideo();
// Sends the caller the codes from RemoteAttr to CurrentAttr in the caller's
// emulation (AttrCodes); for ANSI and AVATAR, RemoteAttr becomes CurrentAttr.
void DoorSendAttr();
// The codes that bring a terminal of the emulation from attribute old to now:
// none when they are equal, and none for a plain terminal.
std::string AttrCodes(uint8_t old, uint8_t now, EmulationKind emulation);
void DoorGotoXY(uint8_t x, uint8_t y);
void DoorClrScr();
void DoorClrEol();
void DoorRepeatChar(char ch, uint8_t count);

// Writes cells straight into the local console in CurrentAttr; the cursor does
// not move and nothing goes to the caller. Column and row are 0-based; a row
// above 24 is a programming error (run-time error 255).
void PutTextAt(int column, int row, std::string_view text);

struct SavedScreen {
  uint8_t left, top, cursorX, cursorY, width, height, remoteAttr, statusPage;
  std::vector<uint8_t> cells;  // height rows of width cells, character then attribute
  // The block is the whole screen, status line rows and all: its restore
  // draws the status line again.
  bool wholeScreen = false;
};
SavedScreen DoorSaveScreen(uint8_t left, uint8_t top, uint8_t width, uint8_t height);
void DoorRestoreScreen(const SavedScreen& block);

// Sends the caller the local screen as it stands (after a program run from a
// hotkey, whose texts moved the caller's screen): an ANSI or AVATAR caller
// gets it cleared and drawn again, row by row in its colours, with the
// cursor where the local one is; a plain caller's screen is drawn afresh at
// the next wait (plain_screen.h).
void DoorRepaintCaller();
