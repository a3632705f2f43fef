/*
 * Keeps two record files beside the wall, one for a message bound for the echo area and one for an
 * import mark, and finishes or drops them later. The Format functions turn a record into bytes
 * that carry a full copy of the wall, and WritePendingRecord stores them under the record's path.
 * SettleUnfinishedWallWork reads them back through RecordReader and compares the stored wall with
 * the present one byte for byte. Equal walls mean the change was made and its second half is still
 * due; otherwise the record is only removed.
 */
#include "door/echo_pending.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "door/echo_area.h"
#include "door/echo_message.h"
#include "kit/link/session_info.h"
#include "platform/directory.h"
#include "platform/file_info.h"
#include "platform/file_replace.h"
#include "platform/hostfs.h"
#include "platform/limited_read.h"

namespace {

// The first line tells the two kinds of record apart. Records already on disk no longer parse once
// this text changes, and are then reported as damaged and removed.
constexpr const char* kExportTitle = "QuipWall pending export";
constexpr const char* kMarkTitle = "QuipWall pending import mark";
// A wall, a message and a mark of 4,096 MSGIDs fit many times over.
constexpr size_t kMaxRecordBytes = 1024 * 1024;

// The records are lines "Key value" and sized fields "Key N" followed by
// exactly N bytes (a wall file, a message with its NULs), each ended by
// CR LF.
void AddLine(std::string& out, std::string_view key, std::string_view value) {
  // The value must hold no CR LF, since the reader ends the line at the first one. Bytes that may
  // hold one go through AddSized.
  out.append(key).append(" ").append(value).append("\r\n");
}

// The count leaves out the closing CR LF: under the key Wall, the six bytes of "ab", CR LF, "cd"
// become "Wall 6", CR LF, those six bytes and another CR LF.
void AddSized(std::string& out, std::string_view key, std::string_view bytes) {
  AddLine(out, key, std::to_string(bytes.size()));
  out.append(bytes).append("\r\n");
}

// Takes the fields strictly in the order they were written. A failed call may already have used up
// a line, so the caller has to give up the whole record instead of trying another key.
class RecordReader {
 public:
  // Only views are kept, so the bytes must outlive the reader; the values handed out are copies.
  explicit RecordReader(std::string_view bytes) : rest_(bytes) {}

  bool Title(std::string_view title) { return TakeLine() && line_ == title; }

  bool Line(std::string_view key, std::string& value) {
    // The blank is compared along with the key, so "Walls 5" does not pass for "Wall". An empty
    // value is accepted.
    if (!TakeLine() || line_.substr(0, key.size() + 1) != std::string(key) + " ") return false;
    value = std::string(line_.substr(key.size() + 1));
    return true;
  }

  bool Sized(std::string_view key, std::string& value) {
    std::string count;
    if (!Line(key, count)) return false;
    size_t n = 0;
    auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
    // The count must be digits to its end, and the closing CR LF has to be there too: after "Wall
    // 6" at least 8 bytes must follow.
    if (ec != std::errc() || end != count.data() + count.size() || rest_.size() < n + 2) return false;
    // A count that does not land exactly on the closing CR LF shows a damaged record.
    if (rest_.substr(n, 2) != "\r\n") return false;
    value = std::string(rest_.substr(0, n));
    rest_.remove_prefix(n + 2);
    return true;
  }

  // Bytes left after the last field make the whole record invalid, so both parsers ask this last.
  bool AtEnd() const { return rest_.empty(); }

 private:
  bool TakeLine() {
    // A last line without its CR LF is not taken, so a record cut off there fails to parse.
    const size_t end = rest_.find("\r\n");
    if (end == std::string_view::npos) return false;
    line_ = rest_.substr(0, end);
    rest_.remove_prefix(end + 2);
    return true;
  }

  std::string_view rest_, line_;
};

// The name is appended as it stands, so HomeDir has to end in a separator.
std::string BesideTheWall(const char* name) { return HostNativePath(ThisHost().info.HomeDir + name); }

bool Exists(const std::string& path) {
  FileInfo info;
  return PathInfo(path, info, false);
}

// Reads a record; false, with the reason, for a missing, damaged or foreign
// one.
bool ReadRecord(const std::string& path, std::string& bytes, std::string& why) {
  return ReadLimitedFile(path, kMaxRecordBytes, /*followLink=*/false, bytes, why) == 0;
}

// Whether the area holds a message with this MSGID: looked for from the
// newest down, where a message written a moment ago stands.
bool MessageInArea(const std::string& dir, const std::string& msgid, std::string& error) {
  std::vector<AreaMessage> messages;
  if (!ListAreaMessages(dir, messages, error)) return false;
  // Messages that cannot be read or parsed are passed over, their reason dropped: one of them must
  // not stop the search.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    std::string bytes, why;
    EchoLine msg;
    if (ReadAreaMessage(dir, it->name, bytes, why) && ParseEchoMessage(bytes, msg, why) && msg.msgid == msgid)
      return true;
  }
  return false;
}

void SettleMark(const std::string& wall, const std::function<void(const std::string&)>& report) {
  const std::string path = PendingMarkPath();
  RemoveLeftoverTemporaries(path);
  if (!Exists(path)) return;
  std::string bytes, why;
  PendingMark rec;
  if (!ReadRecord(path, bytes, why)) {
    report("cannot read " + path + " (" + why + "); removed, the next import looks through the area by MSGID");
  } else if (!ParsePendingMark(bytes, rec)) {
    report(path + " is damaged; removed, the next import looks through the area by MSGID");
  } else if (rec.wall == wall) {
    // The import replaced the wall and died before its mark: the mark is
    // saved now, so the lines it took do not come in again.
    const std::string markPath = BesideTheWall(kImportMarkFileName);
    RemoveLeftoverTemporaries(markPath);
    if (const int err = ReplaceFile(markPath, rec.mark); err != 0) {
      report("cannot save " + markPath + ": " + std::strerror(err));
      return;  // kept for the next try
    }
  }
  // Reached for an unreadable, damaged or foreign record as well as after a saved mark, so a bad
  // record is reported once and not at every run.
  RemoveFile(path);
}

// Unlike the mark, the record goes even when delivery fails: the failure is reported and the
// message is not tried again from here.
void SettleExport(const std::string& wall, const std::function<void(const std::string&)>& report) {
  const std::string path = PendingExportPath();
  RemoveLeftoverTemporaries(path);
  if (!Exists(path)) return;
  std::string bytes, why;
  PendingExport rec;
  if (!ReadRecord(path, bytes, why)) {
    report("QuipWall echo export: cannot read " + path + " (" + why + "); removed");
  } else if (!ParsePendingExport(bytes, rec)) {
    report("QuipWall echo export: " + path + " is damaged; removed");
  } else if (rec.wall == wall) {
    std::string error;
    // The earlier run may have died after writing the message but before removing this record.
    // Without the search by MSGID the area would then get the line twice.
    if (!DeliverPendingExport(rec, /*mayBeThere=*/true, error))
      report("QuipWall echo export failed, the line stays on this wall: " + error);
  }
  RemoveFile(path);
}

}  // namespace

// Title, fields and their order must match ParsePendingExport exactly. Wall and message are sized
// because they may hold line ends or NULs.
std::string FormatPendingExport(const PendingExport& rec) {
  std::string out = std::string(kExportTitle) + "\r\n";
  AddLine(out, "Area", rec.areaDir);
  AddLine(out, "Msgid", rec.msgid);
  AddSized(out, "Wall", rec.wall);
  AddSized(out, "Message", rec.message);
  return out;
}

bool ParsePendingExport(std::string_view bytes, PendingExport& rec) {
  RecordReader r(bytes);
  // Filled aside and moved over only when everything parsed, so a failure leaves the caller's rec
  // as it was.
  PendingExport got;
  if (!r.Title(kExportTitle) || !r.Line("Area", got.areaDir) || !r.Line("Msgid", got.msgid) ||
      !r.Sized("Wall", got.wall) || !r.Sized("Message", got.message) || !r.AtEnd())
    return false;
  rec = std::move(got);
  return true;
}

std::string FormatPendingMark(const PendingMark& rec) {
  std::string out = std::string(kMarkTitle) + "\r\n";
  AddSized(out, "Wall", rec.wall);
  AddSized(out, "Mark", rec.mark);
  return out;
}

bool ParsePendingMark(std::string_view bytes, PendingMark& rec) {
  RecordReader r(bytes);
  PendingMark got;
  if (!r.Title(kMarkTitle) || !r.Sized("Wall", got.wall) || !r.Sized("Mark", got.mark) || !r.AtEnd()) return false;
  rec = std::move(got);
  return true;
}

std::string PendingExportPath() { return BesideTheWall(kPendingExportFileName); }
std::string PendingMarkPath() { return BesideTheWall(kPendingMarkFileName); }

int WritePendingRecord(const std::string& path, std::string_view bytes) {
  ReplaceOptions options;
  options.followLink = false;
  return ReplaceFile(path, bytes, options);
}

bool DeliverPendingExport(const PendingExport& rec, bool mayBeThere, std::string& error) {
  // With mayBeThere false the area is not searched at all, which spares a fresh line the reading
  // of its messages.
  if (mayBeThere && MessageInArea(rec.areaDir, rec.msgid, error)) return true;
  uint32_t number = 0;
  return WriteNewMessage(rec.areaDir, rec.message, number, error);
}

void SettleUnfinishedWallWork(const std::string& wall, const std::function<void(const std::string&)>& report) {
  // The two records are settled independently: a mark that cannot be saved does not hold back the
  // export.
  SettleMark(wall, report);
  SettleExport(wall, report);
}

// Looks at existence alone, so true may also stand for a record that settling will merely drop.
bool UnfinishedWallWorkLeft() { return Exists(PendingExportPath()) || Exists(PendingMarkPath()); }
