#include "door/wall_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "door/lock_wait.h"
#include "kit/link/session_info.h"
#include "kit/session/failure_report.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/file_replace.h"
#include "platform/halt.h"
#include "platform/hostfs.h"

// The one wall of this process (wall_store.h says why it is not passed).
WallContents WallStore;

namespace {

// A slot no line has filled yet.
WallEntry EmptyEntry() { return WallEntry{" ", "("}; }

bool IsControlByte(char c) { return static_cast<uint8_t>(c) < 0x20 || c == '\x7f'; }

// What went wrong in a change of the wall file: the errno, and whether it
// was a write (for the DOS error number).
struct WallFault {
  int err = 0;
  bool writing = false;
};

[[noreturn]] __attribute__((noinline)) void FailWith(WallFault fault) {
  FailWithRunTimeErrorAt(DosErrorFromErrno(fault.err, fault.writing), __builtin_return_address(0));
}

// Opens QUIPWALL.DAT and takes the exclusive lock that every writer of the
// wall takes and holds until its new file is in place; while another holds
// it, the waiter's pauses pass.
WallFault LockWallFile(const std::string& path, bool create, FileDescriptor& held, const LockWaiter& waiter) {
  if (int err = OpenLocked(path, create, 0666, held, waiter); err != 0) return {err, true};
  return {};
}

// One change of the wall file under its lock: the file is read again into
// WallStore, `edit` changes the entries (given the bytes it read; false
// leaves the file as it is), and the file is replaced. Temporary files of
// writers that died are cleared first: under the lock no live writer has one.
// The steps run around it, still under the lock.
template <typename Edit>
WallFault EditWallFileWaiting(bool create, const LockWaiter& waiter, Edit edit, const WallChangeSteps& steps) {
  const std::string path = HostNativePath(WallFilePath());
  FileDescriptor lock;
  if (WallFault f = LockWallFile(path, create, lock, waiter); f.err != 0) return f;
  std::string bytes;
  if (!ReadToEnd(lock, bytes)) return {errno, false};
  if (steps.first) steps.first(bytes);
  ParseWall(bytes, WallStore);
  // An empty file (one this lock just created) is a new wall.
  if (bytes.empty()) std::fill(std::begin(WallStore.entries), std::end(WallStore.entries), EmptyEntry());
  if (edit(bytes)) {
    RemoveLeftoverTemporaries(path);
    const std::string updated = FormatWall(WallStore);
    if (steps.beforeReplace && !steps.beforeReplace(bytes, updated)) return {};
    if (int err = ReplaceFile(path, updated); err != 0) return {err, true};
  }
  if (steps.done) steps.done();
  return {};
}

// The same with the program's own wait for the lock.
template <typename Edit>
WallFault EditWallFile(bool create, Edit edit, const WallChangeSteps& steps) {
  return EditWallFileWaiting(create, DoorLockWaiter(), edit, steps);
}

template <typename Edit>
WallFault EditWallFile(bool create, Edit edit) {
  return EditWallFile(create, edit, WallChangeSteps{});
}

// Adds an entry as the newest; the oldest drops off.
void PushEntry(const WallEntry& e) {
  std::move(std::begin(WallStore.entries) + 1, std::end(WallStore.entries), std::begin(WallStore.entries));
  WallStore.Newest() =
      WallEntry{WithoutControlBytes(e.author).substr(0, 255), CodedWithoutControlBytes(e.line).substr(0, 255)};
}

}  // namespace

std::string WallFilePath() { return ThisHost().info.HomeDir + kWallFileName; }

std::string FormatWall(const WallContents& store) {
  std::string out;
  for (const WallEntry& entry : store.entries) {
    out += entry.author + "\r\n";
    out += entry.line + "\r\n";
  }
  return out;
}

void ParseWall(std::string_view bytes, WallContents& store) {
  size_t pos = 0;
  auto nextLine = [&bytes, &pos]() {
    size_t start = pos;
    // A line ends at its CR; a bare LF ends one too, so that a hand-edited
    // file with Unix line ends still loads line by line.
    while (pos < bytes.size() && bytes[pos] != '\r' && bytes[pos] != '\n') ++pos;
    std::string line(bytes.substr(start, pos - start).substr(0, 255));
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    return line;
  };
  for (WallEntry& entry : store.entries) {
    entry.author = nextLine();
    entry.line = nextLine();
  }
}

std::string WithoutControlBytes(std::string_view text) {
  std::string out;
  for (char c : text)
    if (!IsControlByte(c)) out += c;
  return out;
}

CodedLine CodedWithoutControlBytes(std::string_view coded) {
  CodedLine out;
  for (size_t i = 0; i < coded.size(); i += 2) {
    const std::string_view pair = coded.substr(i, 2);
    if (!IsControlByte(pair[0]) && (pair.size() < 2 || !IsControlByte(pair[1]))) out += pair;
  }
  return out;
}

void CreateWallIfMissing() {
  const RegularFile wall = HostOpen(ThisHost().info.dirs, WallFilePath(), HostAccess::Read, true);
  if (wall.IsOpen()) return;
  // A FIFO, a device or a socket at the name is for the sysop to remove:
  // named with its reason, and the door ends as for the other files it
  // cannot do without, before anything would be written at that name.
  if (wall.kind) {
    DoorFailureNote("cannot read " + HostNativePath(WallFilePath()) + ": " + wall.Why());
    DoorFailureEnd();
  }
  // Created under the lock like any other change. The lock's own open makes
  // an empty file; one that is not empty by then was made by another node.
  const WallFault fault = EditWallFile(true, [](const std::string& bytes) { return bytes.empty(); });
  if (fault.err != 0) {
    // The run-time error alone would not say which file, nor why.
    DoorFailureNote("cannot create the wall " + HostNativePath(WallFilePath()) + ": " + std::strerror(fault.err));
    FailWith(fault);
  }
}

void LoadWall() {
  std::string why;
  if (int err = ReadWallFile(WallStore, &why); err != 0) {
    DoorFailureNote("cannot read the wall " + HostNativePath(WallFilePath()) + ": " + why);
    FailWith({err, false});
  }
}

int ReadWallFile(WallContents& store, std::string* why) {
  std::string bytes;
  if (!HostReadFile(ThisHost().info.dirs, WallFilePath(), bytes, why)) return errno;
  ParseWall(bytes, store);
  return 0;
}

int AddWallEntry(std::string_view author, std::string_view coded, const WallChangeSteps& steps,
                 const LockWaiter& waiter) {
  const WallEntry added{std::string(author), std::string(coded)};
  const WallFault fault = EditWallFileWaiting(
      true, waiter,
      [&added](const std::string&) {
        PushEntry(added);
        return true;
      },
      steps);
  return fault.err;
}

int AddWallEntries(const std::function<bool(std::vector<WallEntry>&)>& gather, const WallChangeSteps& steps) {
  bool gathered = false;
  WallChangeSteps ours = steps;
  ours.beforeReplace = [&steps, &gathered](const std::string& before, const std::string& after) {
    return gathered && (!steps.beforeReplace || steps.beforeReplace(before, after));
  };
  ours.done = [&steps, &gathered] {
    if (gathered && steps.done) steps.done();
  };
  const WallFault fault = EditWallFile(
      true,
      [&gather, &gathered](const std::string& bytes) {
        std::vector<WallEntry> entries;
        gathered = gather(entries);
        if (!gathered) return false;
        for (const WallEntry& e : entries) PushEntry(e);
        // A wall the lock has just created is written even with nothing new.
        return !entries.empty() || bytes.empty();
      },
      ours);
  return fault.err;
}

int WithWallLocked(const std::function<void(const std::string& wall)>& step) {
  WallChangeSteps steps;
  steps.first = step;
  return EditWallFile(
             false, [](const std::string&) { return false; }, steps)
      .err;
}

int DeleteWallEntry(int number, WallEntry& deleted, const WallChangeSteps& steps) {
  if (number < 1 || number > kWallEntries) return EINVAL;
  const WallFault fault = EditWallFile(
      false,
      [number, &deleted](const std::string&) {
        const int index = WallIndexOfNumber(number);
        deleted = WallStore.entries[index];
        for (int i = index; i > 0; --i) WallStore.entries[i] = WallStore.entries[i - 1];
        WallStore.entries[0] = EmptyEntry();
        return true;
      },
      steps);
  return fault.err;
}
