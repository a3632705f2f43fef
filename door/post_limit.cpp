/*
 * Counts a caller's recent lines from a small text file and decides whether one more is allowed.
 * PostLimitReached reads the file and compares the count with the limit; RecordPost reads it
 * again, drops what has left the window, adds the new line and replaces the whole file. Both go
 * through ReadPostFile and InPostWindow, so what is counted and what is kept follow one rule.
 * Callers are matched by CallerKey, never by the name as stored.
 */
#include "door/post_limit.h"

#include <cerrno>
#include <string>

#include "door/wall_store.h"
#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/kit_log.h"
#include "platform/file_replace.h"
#include "platform/hostfs.h"

namespace {

// A number of decimal digits only, at most `most`.
bool SmallNumber(std::string_view text, int most, int& value) {
  // The cap of four characters keeps std::stoi from overflowing. "0024" passes as 24; "0", "-1"
  // and an empty text do not.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  value = std::stoi(std::string(text));
  return value >= 1 && value <= most;
}

std::string Count(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

void LogFault(PostLimit& limit, const std::string& what) {
  if (limit.faultLogged) return;
  limit.faultLogged = true;
  DoorLog("QuipWall: " + what + "; no lines counted from it");
}

}  // namespace

bool ParsePostLimit(std::string_view text, PostLimit& limit) {
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  int lines = 0, hours = 0;
  // Both halves are parsed into locals first, so a bad text such as "3/" leaves limit untouched.
  if (!SmallNumber(text.substr(0, slash), kMostPostLines, lines) ||
      !SmallNumber(text.substr(slash + 1), kMostPostHours, hours))
    return false;
  limit.on = true;
  limit.lines = lines;
  limit.hours = hours;
  return true;
}

std::string CallerKey(std::string_view name) { return UpCaseText(Trim(WithoutControlBytes(name))); }

bool ParsePostRecords(std::string_view bytes, std::vector<PostRecord>& records, int& badLine) {
  records.clear();
  size_t pos = 0;
  int number = 0;
  while (pos < bytes.size()) {
    ++number;
    size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;  // a hand edit's blank line
    const size_t blank = line.find(' ');
    const std::string_view seconds = line.substr(0, blank);
    // At most 18 digits always fit the 64 bits of std::stoll, which would throw on overflow. Only
    // the first blank separates, so a name keeps its own blanks.
    if (blank == std::string_view::npos || seconds.empty() || seconds.size() > 18 ||
        seconds.find_first_not_of("0123456789") != std::string_view::npos ||
        WithoutControlBytes(line).size() != line.size()) {
      // One bad line voids the whole file: the records read so far are dropped too, so no partial
      // count gets out.
      badLine = number;
      records.clear();
      return false;
    }
    records.push_back({std::stoll(std::string(seconds)), std::string(line.substr(blank + 1))});
  }
  return true;
}

std::string FormatPostRecords(const std::vector<PostRecord>& records) {
  std::string out;
  for (const PostRecord& r : records) out += std::to_string(r.when) + " " + r.name + "\n";
  return out;
}

bool InPostWindow(const PostRecord& record, int64_t now, int hours) {
  const int64_t window = static_cast<int64_t>(hours) * 3600;
  // Both ends are exclusive. With 24 hours the window is 86400 seconds: a record 86399 seconds old
  // counts, one 86400 seconds old does not.
  return record.when > now - window && record.when < now + window;
}

// The key must already be in CallerKey form, since only the records' names are converted here.
int PostsBy(const std::vector<PostRecord>& records, std::string_view key, int64_t now, int hours) {
  int n = 0;
  for (const PostRecord& r : records)
    if (InPostWindow(r, now, hours) && CallerKey(r.name) == key) ++n;
  return n;
}

std::string PostFilePath() { return ThisHost().info.HomeDir + kPostFileName; }

std::vector<PostRecord> ReadPostFile(PostLimit& limit) {
  std::vector<PostRecord> records;
  const std::string path = HostNativePath(PostFilePath());
  std::string bytes, why;
  if (!HostReadFile(path, bytes, &why)) {
    // No file yet is the normal state before the first line is recorded, so it is not logged.
    if (errno != ENOENT) LogFault(limit, "cannot read " + path + ": " + why);
    return records;
  }
  int badLine = 0;
  if (!ParsePostRecords(bytes, records, badLine))
    LogFault(limit, path + " is damaged at line " + std::to_string(badLine));
  return records;
}

std::string PostLimitReached(PostLimit& limit, std::string_view callerName, int64_t now) {
  if (!limit.on) return "";
  const int n = PostsBy(ReadPostFile(limit), CallerKey(callerName), now, limit.hours);
  if (n < limit.lines) return "";
  const std::string span = limit.hours == 1 ? "hour" : std::to_string(limit.hours) + " hours";
  // The text gives the count found, which can be above limit.lines when the limit was set lower
  // than before.
  return Count(n, "line", "lines") + " in the last " + span + ", the limit";
}

std::string PostLimitNote(const PostLimit& limit) {
  return "Limit reached: " + Count(limit.lines, "line", "lines") + " in " + Count(limit.hours, "hour", "hours") + ".";
}

int RecordPost(PostLimit& limit, std::string_view callerName, int64_t now) {
  std::vector<PostRecord> kept;
  for (PostRecord& r : ReadPostFile(limit))
    if (InPostWindow(r, now, limit.hours)) kept.push_back(std::move(r));
  // The name is stored in its own case but without control bytes, because ParsePostRecords refuses
  // a line that holds any.
  kept.push_back({now, Trim(WithoutControlBytes(callerName))});
  const std::string path = HostNativePath(PostFilePath());
  // Under the wall's lock no live writer has a temporary file of its own.
  RemoveLeftoverTemporaries(path);
  return ReplaceFile(path, FormatPostRecords(kept));
}
