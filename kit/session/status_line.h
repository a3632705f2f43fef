// The sysop's status line on rows 24 and 25 of the local console: never sent
// to the caller. Page 10 is no status line at all.
#pragma once
#include <cstdint>
#include <string_view>

struct StatusLineRec {
  // Set by the door after start-up: F1-F10 keep the page, Alt-O and Alt-S are off.
  bool StatusLocked = false;
  // What the page-1 refresh last wrote, and the tick of the last page-4 clock.
  uint16_t ShownTimeLeft = 0;
  bool ShownWantsChat = false;
  uint32_t ClockTick = 0;
};
extern StatusLineRec StatusLine;

// A new session: unlocked, nothing refreshed yet.
void ResetStatusLine();

// p equal to the page shown: nothing; 11-20 forced redraw of page p-10;
// 1-10 draw page p; anything else nothing.
void DoorStatusLine(uint8_t p);

// The periodic refresh, run at every session check: the page-1 time and
// wants-chat fields and the page-4 clock.
void StatusLineRefresh();
// Clock ticks from now until the refresh has something of its own to draw
// (the page-4 clock); what else it shows changes only at a session check.
uint32_t StatusLineTicksToRefresh();

// The host's status colours; the highlight blinks.
uint8_t StatusLineColor();
uint8_t StatusHighlightColor();

// The caller's age from a birth date MM-DD-YY and today's date, 0 when the
// birth date cannot be one.
int CallerAge(std::string_view birthDate, int todayYear, int todayMonth, int todayDay);
