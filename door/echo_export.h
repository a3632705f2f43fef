// A line typed on this board also goes to the linked echo area as a new
// message, for the tosser to scan out to the other boards.
#pragma once
#include <cstdint>
#include <string_view>

#include "door/echo_settings.h"
#include "door/wall_store.h"

constexpr const char* kSerialFileName = "QUIPWALL.MID";

// Reads QUIPWALL.FTN into echo at the door's start. A bad file is logged
// and the wall stays unlinked; no file, nothing happens.
void StartEchoLink(EchoSettings& echo);

// The next MSGID serial: never below the clock's seconds, always above the
// last one given, kept in QUIPWALL.MID beside the wall so that every node of
// the board counts on from the same number.
uint32_t NextMsgidSerial();

// The steps that take a typed line to the area with its change of the wall,
// so that a line on the wall reaches the area exactly once even when the
// door dies midway: what a dead run left is settled first; the message, with
// the wall it goes with, is recorded beside the wall before the wall is
// replaced; it goes out right after, and the record is cleared. A failure
// (a missing directory, a full disk) is logged; the line on the wall stays.
// Without a link only the settling is done.
WallChangeSteps WallLineExport(const EchoSettings& echo, std::string_view author, std::string_view coded);

// At the door's start: finishes, under the wall's lock, what a door or an
// import that died midway left beside the wall. Nothing when nothing is
// there.
void SettleUnfinishedWallChanges();
