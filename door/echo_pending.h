// What a change of the wall leaves beside it while it goes on into other
// files, so that a run killed midway is finished, or undone, by the next run
// that takes the wall's lock: a line's message still to go out to the echo
// area, and the import mark that goes with the lines an import put on the
// wall. Each holds the wall file it belongs to; the wall there now tells
// whether that change was made.
#pragma once
#include <functional>
#include <string>
#include <string_view>

// What the import has taken so far; the mark that waits for its wall
// becomes this file.
constexpr const char* kImportMarkFileName = "QUIPWALL.HWM";
constexpr const char* kPendingExportFileName = "QUIPWALL.EXP";
constexpr const char* kPendingMarkFileName = "QUIPWALL.HWP";

// A line on its way to the echo area.
struct PendingExport {
  std::string areaDir;
  std::string msgid;    // as the message carries it
  std::string wall;     // the wall file with the line on it
  std::string message;  // the message's bytes
};

// An import mark waiting for its wall.
struct PendingMark {
  std::string wall;  // the wall file with the imported lines on it
  std::string mark;  // the mark's bytes that go with that wall
};

std::string FormatPendingExport(const PendingExport& rec);
bool ParsePendingExport(std::string_view bytes, PendingExport& rec);
std::string FormatPendingMark(const PendingMark& rec);
bool ParsePendingMark(std::string_view bytes, PendingMark& rec);

// Their native paths beside the wall.
std::string PendingExportPath();
std::string PendingMarkPath();

// Writes a record beside the wall; 0 or the errno of the failure. A link
// someone put at the name is replaced, never followed.
int WritePendingRecord(const std::string& path, std::string_view bytes);

// Puts the message into the area as a new one, unless (mayBeThere) an
// earlier run got that far: then the area is first searched for its MSGID.
// False, with the reason, when it could not be written.
bool DeliverPendingExport(const PendingExport& rec, bool mayBeThere, std::string& error);

// Under the wall's lock, given the wall file's bytes as they are now: a
// pending import mark whose wall is there becomes the mark, a pending export
// whose wall is there reaches the area (once), and both records go. A record
// whose wall is not there belongs to a change that never happened and is
// dropped. What could not be done is told to report, a line for each.
void SettleUnfinishedWallWork(const std::string& wall, const std::function<void(const std::string&)>& report);

// A look without the lock: whether there is any record to settle.
bool UnfinishedWallWorkLeft();
