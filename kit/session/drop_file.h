// The drop files of hosts that are not Remote Access: DOOR32.SYS, DOOR.SYS,
// CHAIN.TXT, DORINFOn.DEF. Each format is a reader that fills the same
// record of the caller; the session is started from the record, whichever
// file it came from. A session started so reads nothing of a Remote Access
// host and writes nothing back.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "kit/session/drop_file_record.h"

// One format: its name, how it is recognised, and its reader.
struct DropFileFormat {
  const char* name;     // as hosts and sysops call it: "DOOR.SYS"
  const char* foundAs;  // the name looked for in the current directory, any case
  // Taken from the current directory only when no EXITINFO.BBS lies beside
  // it (a Remote Access host writes the same file).
  bool aloneOnly;
  // The file's own name (upper case, no directory) says it is of this format.
  bool (*namedSo)(std::string_view upperName);
  // A file of another name is of this format by its lines.
  bool (*looksLike)(const DropLines& lines);
  // Fills the record, or names the line at fault; `upperName` as above.
  bool (*read)(const DropLines& lines, std::string_view upperName, DropFile& out, DropFileFault& fault);
  // What a line holds, for the message naming it ("" for none).
  const char* (*lineName)(int line);
};

// The formats the door reads, in the order they are looked for.
std::span<const DropFileFormat* const> DropFileFormats();
// DOOR32.SYS, the format --door32 names.
const DropFileFormat& Door32Format();

// The format of the file named `path`: by its name (any case), else by its
// lines; nullptr when neither tells.
const DropFileFormat* DropFileFormatOf(std::string_view path, const DropLines& lines);

// Reads a file's text as `format` (lines end in CR LF, LF or CR; a UTF-8 byte
// order mark before the first is passed over; names in UTF-8 become code
// page 437). False with the fault when a line is missing or holds something
// other than what belongs there.
bool ParseDropFile(const DropFileFormat& format, std::string_view text, std::string_view path, DropFile& out,
                   DropFileFault& fault);

// A drop file in the current directory (the first format's found, any
// case); empty when none. `format` is set to the format found.
std::string FindDropFileInCurrentDir(const DropFileFormat*& format);

// Starts the session from the drop file at path, in place of the Remote
// Access host's files: the caller's record in memory only, the link as the
// file says unless the command line named one. `format` nullptr: chosen by
// the file's name or lines. A file that cannot be used ends the program with
// one line naming the file and the line (standard error, the local console
// and the log) and exit code 1.
void StartFromDropFile(const std::string& path, const DropFileFormat* format);
// The same from a record already in hand (a session no drop file describes);
// source names it in a refusal.
void StartFromDropFileRecord(const std::string& source, const DropFile& d);
