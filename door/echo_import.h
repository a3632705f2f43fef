// quipwall --wall-import: the lines other boards sent through the echo area
// go onto this wall, each once, in the order the tosser filed them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "door/echo_message.h"
#include "door/echo_pending.h"
#include "door/wall_store.h"

// How many MSGIDs the mark remembers: far more than a tosser keeps in an
// area between two imports.
constexpr size_t kRememberedMsgids = 4096;
// The longest foreign author name shown, before the board tag.
constexpr size_t kMaxForeignName = 35;

// How many messages cut short the mark waits for at most.
constexpr size_t kRememberedWaiting = 64;

// What the import has taken from the area so far, kept beside the wall.
struct ImportMark {
  uint32_t high = 0;             // highest message number read whole
  std::string highMsgid;         // that message's MSGID: still there, the area was not renumbered
  std::deque<std::string> seen;  // MSGIDs taken, oldest first
  std::deque<uint32_t> waiting;  // messages below the high one that were cut short, to be read again
};

std::string FormatImportMark(const ImportMark& mark);
// False, with the line at fault in error, for a file that is not a mark.
bool ParseImportMark(std::string_view bytes, ImportMark& mark, std::string& error);

// The entry a foreign line makes on this wall: the author's name with the
// writing board's tag, the coded line checked as typed text is (no control
// bytes, colours 0-15) and cut to the room the line entry gives behind that
// author. False, with the reason, when the line cannot go on a wall.
bool ForeignWallEntry(const EchoLine& msg, WallEntry& out, std::string& why);

// The entries a one-liner message makes, one for each Oneliner line in
// order: behind "Author@Source" (at most 44 characters: the name cut to 35,
// the board to the rest; the MSGID's address when no Source came), the text
// without its colour codes and control bytes, in the colour its leading pipe
// code gives, cut to the room. False, with the reason, when none is left.
bool OnelinerWallEntries(const EchoLine& msg, std::vector<WallEntry>& out, std::string& why);

struct ImportCounts {
  int added = 0;                                              // lines, both ways together
  int addedOwnForm = 0;                                       // lines of wall messages
  int addedOneliners = 0;                                     // lines of one-liner messages
  int own = 0, repeated = 0, otherSoftware = 0, damaged = 0;  // messages
};

// The whole import, with its report on out and its complaints on err.
// Gives the exit code: 0 done, 1 not done (no link, a bad settings or mark
// file, an unreadable area, a wall that cannot be written).
int RunWallImport(FILE* out, FILE* err, ImportCounts* counts = nullptr);
