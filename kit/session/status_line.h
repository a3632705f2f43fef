// The sysop's status line on rows 24 and 25 of the local console: never sent
// to the caller. Page 10 is no status line at all.
#pragma once
#include <cstdint>

extern bool StatusLocked;

// p equal to the page shown: nothing; 11-20 forced redraw of page p-10;
// 1-10 draw page p; anything else nothing.
void DoorStatusLine(uint8_t p);

// The periodic refresh, run at every session check.
void StatusLineRefresh();
