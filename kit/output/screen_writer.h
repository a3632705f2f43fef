// The screen writer: colour, cursor and clear operations applied to the local
// console and encoded, at once, for the caller's emulation (plain, ANSI or
// AVATAR). Codes go straight to the serial link; plain characters that an
// operation needs (spaces, backspaces, line ends) are given back to the
// channel, which writes them through the stages so that both sides see them.
#pragma once
#include <cstdint>
#include <optional>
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

// The cursor and clear operations below the channel. What a plain caller
// must be sent as text (spaces, backspaces, line ends) is not written here:
// these give it back, and the channel's driver writes it through the stages
// below it (DoorGotoXY and the rest, output_channel.h), so that both screens
// see it.

// A place on the screen, columns and rows from 1.
struct CursorPlace {
  uint8_t x = 1, y = 1;
};

// A cursor move, clamped to the screen (and above the status line while it
// is shown), made at once by codes to the caller and the console's own move;
// before the kit has started, the console's move alone. A plain caller who
// gets text as written has no cursor codes: then nothing is done, and the
// place comes back for a PlainCursorWalk to reach.
std::optional<CursorPlace> MoveCursorByCodes(uint8_t x, uint8_t y);

// The text that walks a plain caller's cursor (and the console's, which is
// written the same) to a place, one step at a time: line ends down to its
// row, then spaces right or backspaces left to its column. Each step is
// written before the next is asked for; a step that did not move the cursor
// ends its direction. Empty when there is nothing more to write.
class PlainCursorWalk {
 public:
  explicit PlainCursorWalk(CursorPlace to) : to_(to) {}
  std::string_view Next();

 private:
  enum class Leg : uint8_t { Down, Right, Left, Done };
  std::string_view Step(int from, std::string_view text);
  CursorPlace to_;
  Leg leg_ = Leg::Down;
  bool stepped_ = false;  // a step was given; its effect is looked at first
  int before_ = 0;        // the cursor's row or column before that step
};

// What a clear of the screen writes through the stages first, once the kit
// has started: an empty write (the session checks) and a rubbed-out colon.
inline constexpr std::string_view kClearScreenLead[] = {"", ":\x08 \x08"};
// Then both screens are cleared in colour 3, the caller by its emulation's
// codes, and a plain caller's copy is known to be empty.
void ClearBothScreens();

// Clears the console's row from the cursor on and sends the caller its code;
// true when a plain caller is to get spaces up to column 80 instead
// (a PlainCursorWalk to column 80 of the row).
bool ClearEolByCodes();

// The AVATAR code that repeats a character; empty when the character is to
// be written count times instead (no AVATAR caller, or fewer than 3).
std::string AvatarRepeatCode(char ch, uint8_t count);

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
