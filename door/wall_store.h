// The wall: the eleven newest lines with their authors, and QUIPWALL.DAT, its
// file of 22 CR LF lines (author line, coded line, oldest first).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "door/lock_wait.h"

constexpr int kWallEntries = 11;
constexpr const char* kWallFileName = "QUIPWALL.DAT";

// A line with a colour for each character: pairs of (colour code, character).
using CodedLine = std::string;

// QUIPWALL.DAT codes each character's colour (0-15) as one byte, the colour
// plus 40 (28h), which keeps it printable: '(' is black, '7' white.
constexpr uint8_t kColourCodeBase = 40;
constexpr char ColourCode(uint8_t colour) { return static_cast<char>(colour + kColourCodeBase); }
// A damaged file's code below 28h wraps round to a colour as the byte
// arithmetic gives, as it always has.
constexpr uint8_t ColourOfCode(char code) { return static_cast<uint8_t>(static_cast<uint8_t>(code) - kColourCodeBase); }

struct WallEntry {
  std::string author;  // author line (the odd lines): the author's name followed by " \xE8 "
  CodedLine line;      // CodedLine (the even lines)
};

// The wall's entries, oldest first: [0] the oldest, [kWallEntries - 1] the
// newest (the file's order).
struct WallContents {
  WallEntry entries[kWallEntries];
  WallEntry& Newest() { return entries[kWallEntries - 1]; }
  const WallEntry& Newest() const { return entries[kWallEntries - 1]; }
};
// The wall as this process last read it. It stays at namespace scope because
// AddWallEntry and the other changes below, the interface door programs and
// the sysop's commands call, take no store: each reads the file again under
// its lock into this one, and the screen draws what it left.
extern WallContents WallStore;

std::string WallFilePath();

// The file's bytes for the entries.
std::string FormatWall(const WallContents& store);
// Fills the entries from a file's bytes; missing lines read as empty.
void ParseWall(std::string_view bytes, WallContents& store);

// The text without its control bytes (00h-1Fh and 7Fh): a line end in a
// name would split a wall line in two, an escape or a bell would act on every
// later caller's terminal.
std::string WithoutControlBytes(std::string_view text);
// A coded line without the pairs whose character or colour byte is a control
// byte; the other pairs keep their colours.
CodedLine CodedWithoutControlBytes(std::string_view coded);

// What goes with a change of the wall under its lock, for the files that
// must change with it (the echo area, the import mark). Each may be left
// empty.
struct WallChangeSteps {
  // First, with the file's bytes as just read.
  std::function<void(const std::string& wall)> first;
  // Once the new file's bytes are known, before they replace the old ones;
  // false leaves the wall as it was, and `done` is not run.
  std::function<bool(const std::string& before, const std::string& after)> beforeReplace;
  // Last, once the change is made (or there was nothing to change).
  std::function<void()> done;
};

void CreateWallIfMissing();
void LoadWall();
// Under the wall file's lock: the file is read again, so that lines other
// nodes added meanwhile are kept, and replaced whole. Control bytes never
// reach the file. The waiter's pauses pass while another process holds the
// lock. Gives 0, or the errno of what failed (or what the waiter gave up
// with); the file is then as it was.
int AddWallEntry(std::string_view author, std::string_view coded, const WallChangeSteps& steps = {},
                 const LockWaiter& waiter = DoorLockWaiter());

// The sysop's moderation. Entries are numbered from the newest (1) to the
// oldest (11), as a listing shows them. Both give 0 or the errno of what
// failed; ENOENT when there is no wall file.
constexpr int WallIndexOfNumber(int number) { return kWallEntries - number; }
// With why, the reason for a message goes there (and a refused file is left
// for the caller to report).
int ReadWallFile(WallContents& store, std::string* why = nullptr);
// Deletes entry `number` under the same lock and replace as adding one: the
// older entries move up one place and an empty entry takes the oldest place.
// `deleted` receives the entry as the file held it.
int DeleteWallEntry(int number, WallEntry& deleted, const WallChangeSteps& steps = {});

// For a change that reads and writes other files under the wall's lock too
// (the echo import): `gather` runs under the lock with the wall just read
// again (after steps.first) and appends the entries to add, oldest first;
// they go in as AddWallEntry's do, the oldest dropping off, in one replace of
// the file. A false from `gather` leaves the wall as it is and no other step
// is run. Gives 0 or the errno of what failed; a missing wall is made first.
int AddWallEntries(const std::function<bool(std::vector<WallEntry>&)>& gather, const WallChangeSteps& steps);

// Runs `step` under the wall's lock with the file's bytes, changing nothing
// (WallStore is read again, as by any change): 0, or the errno of the open or
// the lock (ENOENT with no wall).
int WithWallLocked(const std::function<void(const std::string& wall)>& step);
