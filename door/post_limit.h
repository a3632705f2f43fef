// The post limit: a caller adds at most N lines in H hours. QUIPWALL.PST,
// beside the wall, records who added a line when, one "SECONDS NAME" line
// each (seconds since 1970, UTC; the caller's real name as the host gives
// it); it is read and rewritten under the wall's lock, and lines older than
// the window are dropped whenever it is written.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr const char* kPostFileName = "QUIPWALL.PST";
constexpr int kMostPostLines = 999;
constexpr int kMostPostHours = 8760;  // a year

struct PostLimit {
  bool on = false;  // --post-limit given: off, nothing is read or written
  int lines = 0;
  int hours = 0;
  // The damaged or unreadable file has been logged once this run.
  bool faultLogged = false;
};

// "N/H", N lines 1-999 in H hours 1-8760; false for anything else.
bool ParsePostLimit(std::string_view text, PostLimit& limit);

// The name a caller is counted and listed under: no control bytes, no blanks
// around it, upper case (code page 437 letters too), so "ada lovelace" and
// "Ada Lovelace " are one caller.
std::string CallerKey(std::string_view name);

struct PostRecord {
  int64_t when = 0;
  std::string name;
};

// The file's lines; false when one is not "SECONDS NAME" (badLine then
// numbers it from 1). CR LF and LF both end a line.
bool ParsePostRecords(std::string_view bytes, std::vector<PostRecord>& records, int& badLine);
std::string FormatPostRecords(const std::vector<PostRecord>& records);
// Whether a record counts at `now`: within the window either way (a clock
// set back leaves lines "from the future", which count only as long).
bool InPostWindow(const PostRecord& record, int64_t now, int hours);
// The records of `key` (a CallerKey) that count at `now`.
int PostsBy(const std::vector<PostRecord>& records, std::string_view key, int64_t now, int hours);

std::string PostFilePath();
// The file's records; none when there is no file. A damaged or unreadable
// file is logged (once a run: limit.faultLogged) and read as none.
std::vector<PostRecord> ReadPostFile(PostLimit& limit);
// How far over: "" while the caller may add a line at `now`, else the log's
// reason ("3 lines in the last 24 hours, the limit").
std::string PostLimitReached(PostLimit& limit, std::string_view callerName, int64_t now);
// The caller's text for a reached limit, one line that fits the menu bar.
std::string PostLimitNote(const PostLimit& limit);
// Adds a line of the caller's at `now` to the file, the records outside the
// window dropped; to be called under the wall's lock. 0 or the errno.
int RecordPost(PostLimit& limit, std::string_view callerName, int64_t now);
