#include "door/echo_import.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "door/echo_area.h"
#include "door/echo_oneliner.h"
#include "door/echo_pending.h"
#include "door/echo_settings.h"
#include "door/wall_layout.h"
#include "kit/link/session_info.h"
#include "platform/directory.h"
#include "platform/file_replace.h"
#include "platform/hostfs.h"
#include "platform/limited_read.h"
#include "platform/test_crash.h"

namespace {

constexpr const char* kMarkTitle = "QuipWall import mark";

std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    std::string_view line = bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? bytes.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

std::string_view TrimTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool ValidTag(std::string_view tag) {
  if (tag.empty() || tag.size() > kMaxBoardTag) return false;
  for (char c : tag)
    if (static_cast<uint8_t>(c) <= 0x20 || c == '\x7f') return false;
  return true;
}

}  // namespace

std::string FormatImportMark(const ImportMark& mark) {
  std::string out = std::string(kMarkTitle) + "\r\nHigh " + std::to_string(mark.high);
  if (!mark.highMsgid.empty()) out += " " + mark.highMsgid;
  out += "\r\n";
  for (const std::string& id : mark.seen) out += "Seen " + id + "\r\n";
  for (uint32_t n : mark.waiting) out += "Wait " + std::to_string(n) + "\r\n";
  return out;
}

bool ParseImportMark(std::string_view bytes, ImportMark& mark, std::string& error) {
  ImportMark m;
  std::vector<std::string_view> lines = SplitLines(bytes);
  if (lines.empty() || lines[0] != kMarkTitle) {
    error = "line 1: not a QuipWall import mark";
    return false;
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.empty()) continue;
    if (line.substr(0, 5) == "High ") {
      std::string_view v = line.substr(5);
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), m.high);
      if (ec == std::errc() && end == v.data() + v.size()) continue;
      if (ec == std::errc() && *end == ' ' && end + 1 < v.data() + v.size()) {
        m.highMsgid = std::string(end + 1, v.data() + v.size());
        continue;
      }
    } else if (line.substr(0, 5) == "Seen " && line.size() > 5) {
      m.seen.emplace_back(line.substr(5));
      continue;
    } else if (line.substr(0, 5) == "Wait ") {
      std::string_view v = line.substr(5);
      uint32_t n = 0;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (ec == std::errc() && end == v.data() + v.size() && !v.empty()) {
        m.waiting.push_back(n);
        continue;
      }
    }
    error = "line " + std::to_string(i + 1) + ": neither a High, a Seen nor a Wait line";
    return false;
  }
  mark = std::move(m);
  return true;
}

bool ForeignWallEntry(const EchoLine& msg, WallEntry& out, std::string& why) {
  std::string_view name = msg.author;
  if (name.size() >= 3 && name.substr(name.size() - 3) == " \xE8 ")
    name.remove_suffix(3);
  else if (name.size() >= 2 && name.substr(name.size() - 2) == " \xE8")
    name.remove_suffix(2);
  for (char c : name)
    if (static_cast<uint8_t>(c) < 0x20) {
      why = "a control byte in the author's name";
      return false;
    }
  const std::string tag = ValidTag(msg.boardTag) ? msg.boardTag : FtnAddressText(msg.from);
  std::string author = std::string(name.substr(0, kMaxForeignName)) + "@" + tag + " \xE8 ";

  const std::string_view coded = msg.line;
  CodedLine line;
  for (size_t i = 0; i + 1 < coded.size(); i += 2) {
    const uint8_t attr = static_cast<uint8_t>(coded[i]), c = static_cast<uint8_t>(coded[i + 1]);
    if (attr < kColourCodeBase || attr > kColourCodeBase + 15) {
      why = "a colour byte out of range in the line";
      return false;
    }
    if (c < 0x20) {
      why = "a control byte in the line";
      return false;
    }
    line += coded.substr(i, 2);
  }
  if (line.empty()) {
    why = "an empty line";
    return false;
  }
  // The line entry takes characters from just behind the author up to
  // column 74; a foreign line gets no more room than a typed one.
  const size_t start = wall_layout::kTextColumn + author.size();
  const size_t room = start > wall_layout::kLastTypedColumn ? 0 : wall_layout::kLastTypedColumn + 1 - start;
  line.resize(std::min(line.size(), room * 2));
  out = WallEntry{author, line};
  return true;
}

bool OnelinerWallEntries(const EchoLine& msg, std::vector<WallEntry>& out, std::string& why) {
  std::string name = CleanOnelinerText(msg.author).text;
  if (name.empty()) {
    why = "no Author line";
    return false;
  }
  name.resize(std::min(name.size(), kMaxForeignName));
  std::string board = CleanOnelinerText(msg.source).text;
  if (board.empty() && msg.from.zone != 0) board = FtnAddressText(msg.from);
  std::string author = name;
  if (!board.empty()) {
    const size_t boardRoom = kMaxForeignName + 1 + kMaxBoardTag - name.size() - 1;
    author += "@" + std::string(TrimTrailingBlanks(std::string_view(board).substr(0, boardRoom)));
  }
  author += " \xE8 ";
  const size_t start = wall_layout::kTextColumn + author.size();
  const size_t room = start > wall_layout::kLastTypedColumn ? 0 : wall_layout::kLastTypedColumn + 1 - start;
  std::vector<WallEntry> entries;
  for (const std::string& text : msg.oneliners) {
    const OnelinerText clean = CleanOnelinerText(text);
    if (clean.text.empty()) continue;
    CodedLine line;
    for (size_t i = 0; i < clean.text.size() && i < room; ++i) {
      line += ColourCode(clean.colour);
      line += clean.text[i];
    }
    entries.push_back(WallEntry{author, line});
  }
  if (entries.empty()) {
    why = "no text in its Oneliner lines";
    return false;
  }
  out.insert(out.end(), entries.begin(), entries.end());
  return true;
}

namespace {

// A mark of 4,096 MSGIDs is some 100 KB.
constexpr size_t kMaxMarkBytes = 1024 * 1024;

// Reads the mark beside the wall, with its bytes; a missing one is a fresh
// start.
bool ReadImportMark(const std::string& path, ImportMark& mark, std::string& bytes, FILE* err) {
  std::string why, error;
  mark = ImportMark{};
  if (const int e = ReadLimitedFile(path, kMaxMarkBytes, /*followLink=*/true, bytes, why); e != 0) {
    bytes.clear();
    if (e == ENOENT) return true;
    std::fprintf(err, "quipwall: cannot read %s: %s\n", path.c_str(), why.c_str());
    return false;
  }
  if (ParseImportMark(bytes, mark, error)) return true;
  std::fprintf(err, "quipwall: %s %s (mend it, or delete it to take every message in the area again)\n", path.c_str(),
               error.c_str());
  return false;
}

// One message of the area as read before the wall's lock is taken.
struct ReadMessageResult {
  AreaMessage at;
  bool read = false;  // its bytes were read
  EchoRead result = EchoRead::Damaged;
  EchoLine msg;
  std::string why;  // why it is not taken

  // Read to its end: the mark may move past it.
  bool Complete() const { return read && result != EchoRead::CutShort; }
};

ReadMessageResult ReadMessage(const EchoSettings& echo, const AreaMessage& at) {
  ReadMessageResult r;
  r.at = at;
  std::string bytes;
  r.read = ReadAreaMessage(echo.areaDir, at.name, bytes, r.why);
  if (r.read) r.result = ReadEchoMessage(bytes, r.msg, r.why);
  return r;
}

// The first message number not taken yet. The tosser's maintenance may
// renumber an area from 2; then the message at the mark is another one (or
// none), and every message is looked at again, the MSGIDs keeping out what
// was taken before.
uint32_t FirstNewMessage(const EchoSettings& echo, const ImportMark& mark, const std::vector<AreaMessage>& listed) {
  if (mark.high == 0) return kFirstMessageNumber;
  for (const AreaMessage& at : listed) {
    if (at.number != mark.high) continue;
    const ReadMessageResult r = ReadMessage(echo, at);
    if (r.Complete() && r.msg.msgid == mark.highMsgid) return mark.high + 1;
  }
  return kFirstMessageNumber;
}

// Everything from number `from` on, and the messages below it that were cut
// short when last read, oldest first. This is the slow part, and a file
// someone put in the area may be anything: it is done before the wall's
// lock is taken, so no other node waits on it.
std::vector<ReadMessageResult> ReadNewMessages(const EchoSettings& echo, const std::vector<AreaMessage>& listed,
                                               uint32_t from, const std::deque<uint32_t>& waiting) {
  const std::unordered_set<uint32_t> again(waiting.begin(), waiting.end());
  std::vector<ReadMessageResult> read;
  for (const AreaMessage& at : listed)
    if (at.number >= from || again.count(at.number)) read.push_back(ReadMessage(echo, at));
  return read;
}

void Skipped(const EchoSettings& echo, FILE* err, const ReadMessageResult& r, const std::string& why,
             ImportCounts& counts) {
  std::fprintf(err, "quipwall: skipped %s%s: %s\n", echo.areaDir.c_str(), r.at.name.c_str(), why.c_str());
  ++counts.damaged;
}

// Takes the messages read into entries, against the mark as it stands under
// the lock (another import may have taken some of them meanwhile), and moves
// the mark on to the last message read to its end. A message cut short is
// waited for: named once, then read again by each run until it is whole,
// whatever came after it. `rescan`: the area was read from its start against
// this very mark, which then starts again too.
void TakeNewMessages(const EchoSettings& echo, const std::vector<ReadMessageResult>& read,
                     const std::vector<AreaMessage>& listed, bool rescan, ImportMark& mark,
                     std::vector<WallEntry>& entries, ImportCounts& counts, FILE* err) {
  std::unordered_set<std::string> seen(mark.seen.begin(), mark.seen.end());
  if (rescan) {
    mark.high = 0;
    mark.highMsgid.clear();
    mark.waiting.clear();
  }
  std::unordered_set<uint32_t> waiting(mark.waiting.begin(), mark.waiting.end());
  for (const ReadMessageResult& r : read) {
    if (r.read && r.result == EchoRead::CutShort) {
      if (waiting.insert(r.at.number).second) {
        mark.waiting.push_back(r.at.number);
        Skipped(echo, err, r, r.why + "; taken when it is whole", counts);
      }
      continue;
    }
    if (!r.read) {
      // Not ours to read: the mark stays below it unless a later message
      // was read whole, and it is waited for no more.
      waiting.erase(r.at.number);
      Skipped(echo, err, r, r.why, counts);
      continue;
    }
    if (r.at.number >= mark.high) {
      mark.high = r.at.number;
      mark.highMsgid = r.msg.msgid;
    }
    waiting.erase(r.at.number);
    if (r.result == EchoRead::OtherSoftware) {
      ++counts.otherSoftware;
      continue;
    }
    if (r.result == EchoRead::Damaged) {
      Skipped(echo, err, r, r.why, counts);
      continue;
    }
    if (r.msg.from == echo.address) {
      ++counts.own;
      continue;
    }
    if (seen.count(r.msg.msgid)) {
      ++counts.repeated;
      continue;
    }
    std::string why;
    const size_t before = entries.size();
    if (r.msg.kind == EchoKind::Oneliner) {
      if (!OnelinerWallEntries(r.msg, entries, why)) {
        Skipped(echo, err, r, why, counts);
        continue;
      }
      counts.addedOneliners += static_cast<int>(entries.size() - before);
    } else {
      WallEntry entry;
      if (!ForeignWallEntry(r.msg, entry, why)) {
        Skipped(echo, err, r, why, counts);
        continue;
      }
      entries.push_back(entry);
      ++counts.addedOwnForm;
    }
    counts.added += static_cast<int>(entries.size() - before);
    seen.insert(r.msg.msgid);
    mark.seen.push_back(r.msg.msgid);
  }
  // What is waited for and no longer in the area is not waited for.
  std::unordered_set<uint32_t> there;
  for (const AreaMessage& at : listed) there.insert(at.number);
  std::deque<uint32_t> still;
  for (uint32_t n : mark.waiting)
    if (waiting.count(n) && there.count(n)) still.push_back(n);
  mark.waiting = std::move(still);
  while (mark.waiting.size() > kRememberedWaiting) mark.waiting.pop_front();
  while (mark.seen.size() > kRememberedMsgids) mark.seen.pop_front();
}

}  // namespace

int RunWallImport(FILE* out, FILE* err, ImportCounts* countsOut) {
  std::string error;
  EchoSettings echo;
  switch (LoadEchoSettings(echo, error)) {
    case EchoLoad::NotLinked:
      std::fprintf(err, "quipwall: the wall is not linked to an echo area (no %s in %s)\n", kEchoFileName,
                   HostNativePath(ThisHost().info.HomeDir).c_str());
      return 1;
    case EchoLoad::Bad: std::fprintf(err, "quipwall: %s\n", error.c_str()); return 1;
    case EchoLoad::Linked: break;
  }
  const std::string markPath = HostNativePath(ThisHost().info.HomeDir + kImportMarkFileName);
  // What writers that died left in the area: ten minutes is far longer than
  // a live one needs.
  RemoveLeftovers(echo.areaDir, 600);

  // Read and parsed before the lock.
  ImportMark mark;
  std::string markBytes;
  std::vector<AreaMessage> listed;
  if (!ReadImportMark(markPath, mark, markBytes, err)) return 1;
  if (!ListAreaMessages(echo.areaDir, listed, error)) {
    std::fprintf(err, "quipwall: %s\n", error.c_str());
    return 1;
  }
  const uint32_t from = FirstNewMessage(echo, mark, listed);
  const std::vector<ReadMessageResult> read = ReadNewMessages(echo, listed, from, mark.waiting);

  ImportCounts counts;
  int code = 1;  // until the wall and the mark are done
  bool pending = false;
  WallChangeSteps steps;
  // What an import or a door that died left is settled first: a mark
  // waiting for its wall, a line on its way to the area.
  steps.first = [err](const std::string& wall) {
    SettleUnfinishedWallWork(wall,
                             [err](const std::string& text) { std::fprintf(err, "quipwall: %s\n", text.c_str()); });
  };
  // The wall and the mark change together: the new mark waits beside the
  // wall, with the wall it goes with, until it is saved; a run that dies
  // in between leaves it for the next to save (the wall is the new one) or
  // drop (it is not).
  steps.beforeReplace = [&](const std::string&, const std::string& after) {
    const std::string path = PendingMarkPath();
    if (const int e = WritePendingRecord(path, FormatPendingMark(PendingMark{after, FormatImportMark(mark)})); e != 0) {
      std::fprintf(err, "quipwall: cannot write %s: %s\n", path.c_str(), std::strerror(e));
      return false;
    }
    pending = true;
    CrashPointForTests("before-wall");
    return true;
  };
  steps.done = [&] {
    CrashPointForTests("after-wall");
    code = 0;
    if (int e = ReplaceFile(markPath, FormatImportMark(mark)); e != 0) {
      // The waiting mark stays and is saved by the next run.
      std::fprintf(err, "quipwall: the lines are on the wall, but %s was not saved: %s\n", markPath.c_str(),
                   std::strerror(e));
      code = 1;
    } else if (pending) {
      CrashPointForTests("after-mark");
      RemoveFile(PendingMarkPath());
    }
    std::fprintf(out,
                 "quipwall: %d new line%s from %s (%d by QuipWall, %d by InterBBS Oneliner; %d of this board's own, "
                 "%d seen before, %d of other software, %d skipped)\n",
                 counts.added, counts.added == 1 ? "" : "s", echo.areaDir.c_str(), counts.addedOwnForm,
                 counts.addedOneliners, counts.own, counts.repeated, counts.otherSoftware, counts.damaged);
  };
  const int wallErr = AddWallEntries(
      [&](std::vector<WallEntry>& entries) {
        // Under this lock no live import is writing the mark.
        RemoveLeftoverTemporaries(markPath);
        // Read again: another import may have moved it on meanwhile, and
        // what it took stays out.
        ImportMark now;
        std::string nowBytes;
        if (!ReadImportMark(markPath, now, nowBytes, err)) return false;
        const bool sameMark = nowBytes == markBytes;
        mark = std::move(now);
        TakeNewMessages(echo, read, listed, sameMark && from == kFirstMessageNumber, mark, entries, counts, err);
        return true;
      },
      steps);
  if (wallErr != 0) {
    std::fprintf(err, "quipwall: the wall %s could not be changed: %s; it is as it was\n",
                 HostNativePath(WallFilePath()).c_str(), std::strerror(wallErr));
    return 1;
  }
  if (countsOut) *countsOut = counts;
  return code;
}
