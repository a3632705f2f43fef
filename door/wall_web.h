// The wall for the board's web site: a standalone HTML5 page that shows the
// entries as the door's screen does (newest first, each character in its
// colour, authors in the name colours by character class), and a JSON
// listing of the same for other programs.
//
// Every byte a caller typed is turned into text, never markup: it is
// converted from code page 437 to UTF-8 and HTML-escaped, and it only ever
// stands in element content (never in an attribute, a style or a URL). The
// page's Content-Security-Policy allows no script, no loads from anywhere and
// only its own style sheet, by hash.
#pragma once
#include <string>

#include "common/quip_config.h"
#include "door/wall_store.h"

// The colour a character is drawn in: the byte the screen writer is given
// (0-15 the PC colours; with any of the high four bits set the low four
// blink) as CSS, "#RRGGBB".
std::string PcColourCss(uint8_t colour);

// The page; `written` is its time of writing (ISO 8601).
std::string WallHtmlPage(const WallContents& store, const DoorConfig& config, const std::string& written);

// {"name_colours":{...},"entries":[{"number":1,...},...]}, one entry a line,
// 1 the newest.
std::string WallJson(const WallContents& store, const DoorConfig& config);
