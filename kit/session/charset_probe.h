// Which character set the caller's terminal speaks: code page 437 as a PC's
// does (the start), UTF-8 as every terminal of today does, or, for an ANSI
// caller, what a short look at the terminal finds.
#pragma once
#include <string_view>

#include "kit/session/key_state.h"

// Sets the link's character set from --charset. "auto" asks an ANSI
// caller's terminal where a two-byte UTF-8 character left its cursor (one
// column: UTF-8), for at most a second, and keeps code page 437 without an
// answer; plain and AVATAR callers are not asked. An AVATAR caller's
// terminal is a PC's: its codes carry bytes that are no characters. Keys
// the caller types meanwhile join the caller's key queue.
void ChooseCallerCharset(KeyInputState& keys);

// The column of a cursor position report (ESC [ row ; column R) in what the
// terminal sent, and where the report starts and ends; -1 without one.
struct CursorReport {
  int column = -1;
  size_t start = 0;
  size_t end = 0;
};
CursorReport FindCursorReport(std::string_view received);
