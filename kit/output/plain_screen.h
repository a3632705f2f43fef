// A plain caller's copy of a positioned screen. A plain terminal knows no
// cursor codes and has no way up: text lands at its cursor, CR goes to the
// left edge, LF one row down, a backspace one column left. A door that draws
// a screen by positions (the wall) gives the kit that screen's last row; from
// then on, for a plain caller, what is written reaches the local console only,
// and before every wait the caller's screen is brought in line with the
// console's rows from the top to that row (or the cursor's, when lower):
// - the changed cells from the caller's cursor on, reached with CR LF, a
//   backspace or CR and the characters already there, so that nothing but
//   the changed cells is ever written over;
// - or, where the cursor would have to go up, the whole screen again from the
//   top after a form feed;
// whichever is shorter. A hidden cell (its foreground the colour of its
// background) shows as a blank; column 80 is never written, so no terminal
// wraps, and no more than 24 rows are drawn, so none scrolls.
//
// Text with a line end that is not part of a display file is a message (a
// time warning, a notice before the line drops): it goes to the caller as it
// is written, at once, and the screen is drawn again afterwards. So does all
// a sysop hotkey writes. ANSI and AVATAR callers are not affected at all.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/output/output_state.h"

// A new session: nothing drawn. The first call also joins every wait of the
// program to this module, ahead of the link's own step.
void PlainScreenStart();

// The door's positioned screen ends, for the caller, at lastRow (0: no such
// screen any more; what the caller is owed is sent first).
void DoorPlainScreen(uint8_t lastRow);

// True while writes reach the local console only.
bool PlainScreenHeld();

// The caller's sink: text for the caller's terminal, whatever its emulation,
// from the output channel and the local terminal emulator. For a plain
// caller it is held back while the screen is held, bells excepted.
void SendToCaller(std::string_view text);

// The caller's screen has just been cleared, the cursor is home.
void PlainScreenCleared();

// A message goes out as written (on), and has gone (off).
void PlainScreenMessage(bool on);

// Brings the caller's screen in line with the local console.
void PlainScreenShow();
