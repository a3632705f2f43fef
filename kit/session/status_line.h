// The sysop's status line on rows 24 and 25 of the local console: never sent
// to the caller. Page 10 is no status line at all.
#pragma once
#include <cstdint>
#include <string_view>

#include "kit/session/session.h"
#include "kit/session/status_line_state.h"

// The caller and the connection, with the time left and the wants-chat flag.
constexpr uint8_t kCallerPage = 1;
// The system, with the clock.
constexpr uint8_t kSystemPage = 4;

// A new session: unlocked, nothing refreshed yet.
void ResetStatusLine(Session& session);

// Page 1 to 10 drawn, unless it is the page shown.
void ShowStatusPage(Session& session, uint8_t page);
// Page 1 to 10 drawn even when it is the page shown; page 0 (none yet) is
// taken as 10, a page above 10 draws nothing.
void RedrawStatusPage(Session& session, uint8_t page);
// The page shown drawn again.
void RedrawShownStatusPage(Session& session);

// For the door program, on the session this process runs: p equal to the page shown: nothing; 11-20 forced
// redraw of page p-10; 1-10 draw page p; anything else nothing.
void DoorStatusLine(uint8_t p);

// The periodic refresh, run at every session check: the page-1 time and
// wants-chat fields and the page-4 clock.
void StatusLineRefresh(Session& session);
// Clock ticks from now until the refresh has something of its own to draw
// (the page-4 clock); what else it shows changes only at a session check.
uint32_t StatusLineTicksToRefresh(const Session& session);

// The host's status colours; the highlight blinks.
uint8_t StatusLineColor(const HostSession& host);
uint8_t StatusHighlightColor(const HostSession& host);

// The caller's age from a birth date MM-DD-YY and today's date, 0 when the
// birth date cannot be one.
int CallerAge(std::string_view birthDate, int todayYear, int todayMonth, int todayDay);
