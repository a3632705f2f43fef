#include "kit/output/display_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/output_channel.h"
#include "kit/output/prompt_texts.h"
#include "kit/output/screen_writer.h"
#include "kit/output/session_above.h"
#include "platform/file_info.h"
#include "platform/file_io.h"
#include "platform/halt.h"
#include "platform/hostfs.h"

void ResetDisplayFile() { KitOutput.display = DisplayFileState{}; }

namespace {

// A display file is a plain file, and never the running program itself:
// here programs carry no extension, so the door "quipwall" would otherwise
// stand in for the picture "quipwall" with none.
bool IsDisplayable(const std::string& path) {
  FileInfo file, self;
  if (!PathInfo(HostNativePath(path), file) || !file.regular) return false;
  return !(ProgramFileInfo(self) && SameFile(file, self));
}

}  // namespace

std::string ChooseDisplayFile(std::string_view name) {
  const std::string n(name);
  if (n.find_first_of("\\/.") != std::string::npos) return IsDisplayable(n) ? n : std::string();
  const bool avt = ThisHost().info.AvatarFlag;
  const bool ans = ThisHost().info.AnsiFlag;
  const bool rip = ThisHost().exitInfo[exitinfo::kRipFlag] != 0;
  std::string found;
  auto tryIfNone = [&](const std::string& path) {
    if (found.empty() && IsDisplayable(path)) found = path;
  };
  auto tryReplacing = [&](const std::string& path) { found = IsDisplayable(path) ? path : std::string(); };

  // The language text directory comes first, with its own preferences.
  const std::string d1 = DirWithSlash(LanguageRecordTextDir());
  tryIfNone(d1 + n + ".VSK");
  if (rip) tryReplacing(d1 + n + ".RIP");
  if (avt) tryIfNone(d1 + n + ".AVT");
  if (ans) tryIfNone(d1 + n + ".ANS");
  if (!ans && !avt) {
    tryReplacing(d1 + n + ".ASC");
  } else {
    tryIfNone(d1 + n + ".ASC");
  }
  const std::string dirs[] = {ThisHost().info.HomeDir, std::string(),
                              DirWithSlash(HostConfigString(hostconfig::kTextDir))};
  for (const std::string& d : dirs) {
    tryIfNone(d + n + ".VSK");
    if (avt) tryIfNone(d + n + ".AVT");
    if (ans) tryIfNone(d + n + ".ANS");
    tryIfNone(d + n + ".ASC");
  }
  tryIfNone(n);
  for (const std::string& d : ThisHost().info.ShareDirs) {
    if (avt) tryIfNone(d + n + ".AVT");
    if (ans) tryIfNone(d + n + ".ANS");
    tryIfNone(d + n + ".ASC");
  }
  return found;
}

namespace {

// Where the picture of an open display file ends: a trailing SAUCE record
// (128 bytes starting "SAUCE00", perhaps after a "COMNT" block, with the
// end-of-file byte before them) is the art's description, not part of it.
off_t PictureEnd(const FileDescriptor& file) {
  off_t end = FileSizeOf(file);
  if (end < 0) return -1;
  char sauce[128];
  if (end < 128 || !ReadAllAt(file, end - 128, sauce, sizeof sauce) || std::memcmp(sauce, "SAUCE00", 7) != 0)
    return end;
  end -= 128;
  const int comments = static_cast<uint8_t>(sauce[104]);
  char tag[5];
  const off_t block = 5 + 64 * static_cast<off_t>(comments);
  if (comments > 0 && end >= block && ReadAllAt(file, end - block, tag, 5) && std::memcmp(tag, "COMNT", 5) == 0)
    end -= block;
  char eof = 0;
  if (end > 0 && ReadAllAt(file, end - 1, &eof, 1) && eof == '\x1a') --end;
  return end;
}

// The more prompt; true when the caller answered with the no key.
bool MorePrompt(const std::string& prompt, uint8_t& lines, bool& paging) {
  const uint8_t attr = KitOutput.screen.CurrentAttr;
  WriteText("`A7:" + (prompt.size() > 4 ? prompt.substr(4) : std::string()));
  const char yes = UpCaseChar(prompt.size() > 0 ? prompt[0] : 'Y');
  const char no = UpCaseChar(prompt.size() > 1 ? prompt[1] : 'N');
  const char nonStop = UpCaseChar(prompt.size() > 2 ? prompt[2] : '=');
  char key = 0;
  for (;;) {
    const WholeKey whole = SessionAbove().ReadWholeKey();
    if (whole.extended) continue;
    const uint8_t k = whole.code;
    key = UpCaseChar(static_cast<char>(k == 13 ? static_cast<uint8_t>(yes) : k));
    if (key == yes) lines = 1;
    if (key == nonStop) paging = false;
    if (key == yes || key == no || key == nonStop) break;
  }
  std::string erase = "`A" + NumToText(attr) + ":";
  for (size_t i = 4; i < prompt.size(); ++i) erase += "\x08 \x08";
  WriteText(erase);
  return key == no;
}

// Counts bytes of the buffer against the caller's screen; gives how many may
// be written before the screen is full.
size_t CountPage(std::string_view buffer, uint8_t& column, uint8_t& line, uint16_t screenLength) {
  size_t n = 0;
  while (n < buffer.size() && line < screenLength) {
    const char b = buffer[n++];
    if (column == 80) {
      ++line;
      column = 0;
      continue;
    }
    switch (b) {
      case '\x07': break;
      case '\x08':
        if (column > 1) --column;
        break;
      case '\x0a': ++line; break;
      case '\x0c':
        column = 0;
        line = 0;
        break;
      case '\x0d': column = 1; break;
      default: ++column; break;
    }
  }
  return n;
}

// Right after a write through the bound channel, which ends with the
// session checks: whether they came back with nothing waiting and no abort.
bool QuietSinceWrite() {
  return KitOutput.channel.bound && !KitOutput.display.aborted && SessionAbove().NoKeyCanBeWaiting();
}

void EndTopLevel() {
  DoorSetAbortKeys({});
  DoorFlushKeys();
  KitOutput.display.DisplayActive = false;
}

}  // namespace

uint8_t DoorDisplayFile(std::string_view name, std::string_view keys, uint8_t paging) {
  const bool nested = KitOutput.display.DisplayActive;
  KitOutput.display.DisplayActive = true;
  KitOutput.display.DisplayPaging = paging;
  const std::string path = ChooseDisplayFile(name);
  const FileDescriptor file = path.empty() ? FileDescriptor() : HostOpenRead(path);
  if (!file.IsOpen()) {
    KitOutput.display.DisplayActive = nested;
    return 1;
  }
  const off_t end = PictureEnd(file);
  if (end < 0) FailWithRunTimeError(DosErrorFromErrno(errno, false));
  std::string prompt = DoorPromptText(68).substr(0, 80);
  if (!nested) DoorSetAbortKeys(keys);
  // A screen of 0 or 1 lines cannot be paged: such a caller gets no prompts.
  const uint16_t screenLength = RecWord(ThisHost().exitInfo, exitinfo::kScreenLength);
  bool paged = paging != 0 && screenLength >= 2;
  std::string ahead;        // read from the file
  std::string_view buffer;  // the part of `ahead` to write next
  size_t aheadAt = 0;
  constexpr size_t kReadAhead = 64 * 1024;
  off_t at = 0;
  uint8_t column = 1, line = 1;
  // The piece written last ended with the session checks, and they found no
  // key and nothing waiting: the abort check would now find the same.
  bool quietSinceWrite = false;
  for (;;) {
    if (at >= end && buffer.empty()) break;
    if (!keys.empty() && !quietSinceWrite && DoorAbortRequested()) break;
    quietSinceWrite = false;
    if (buffer.empty()) {
      // The picture goes out 128 bytes at a time; the file is read ahead in
      // larger blocks so that each piece costs no system call.
      if (aheadAt >= ahead.size()) {
        // No larger than what is left: a short picture touches no more
        // memory than it fills.
        const size_t want = static_cast<size_t>(std::min<off_t>(kReadAhead, end - at));
        ahead.resize(want);
        const ssize_t n = ReadAt(file, at, ahead.data(), want);
        if (n < 0) FailWithRunTimeError(DosErrorFromErrno(errno, false));
        if (n == 0) {
          at = end;  // the file shrank under us
          ahead.clear();
          continue;
        }
        ahead.resize(static_cast<size_t>(n));
        aheadAt = 0;
      }
      const size_t take = std::min(kTextBufferSize, ahead.size() - aheadAt);
      buffer = std::string_view(ahead).substr(aheadAt, take);
      aheadAt += take;
      at += static_cast<off_t>(take);
    }
    if (!paged) {
      WriteText(buffer);
      buffer = {};
      quietSinceWrite = QuietSinceWrite();
      continue;
    }
    const size_t count = CountPage(buffer, column, line, screenLength);
    WriteText(buffer.substr(0, count));
    buffer.remove_prefix(count);
    if (line == screenLength && MorePrompt(prompt, line, paged)) {
      FlushAvatarPending();
      if (!nested) EndTopLevel();
      return 2;
    }
    // The more prompt, when shown, ends with a write as well.
    quietSinceWrite = QuietSinceWrite();
  }
  FlushAvatarPending();
  uint8_t result = 0;
  if (!keys.empty() && !nested && DoorAbortRequested()) result = DoorTakeAbortKey();
  if (!nested) {
    // The caller has the whole picture before the display ends.
    FlushDoorOutput();
    ComDrain();
  }
  const bool abortAtEnd = DoorAbortRequested();
  if (abortAtEnd && !nested) result = DoorTakeAbortKey();
  if (!nested) EndTopLevel();
  return result;
}

void DoorSetAbortKeys(std::string_view keys) {
  KitOutput.display.AbortKeys = std::string(keys);
  KitOutput.display.aborted = false;
  if (!ThisHost().info.LocalMode) ComDrain();
}

bool DoorAbortRequested() {
  if (KitOutput.display.AbortKeys.empty()) return SessionAbove().KeyPressed();
  if (KitOutput.display.aborted) return true;
  if (!SessionAbove().KeyPressed()) return false;
  const WholeKey key = SessionAbove().ReadWholeKey();
  if (key.extended) return false;
  if (KitOutput.display.AbortKeys.find(static_cast<char>(key.code)) == std::string::npos) return false;
  SessionAbove().PutKeyBack(key.code);
  return true;
}

uint8_t DoorTakeAbortKey() {
  while (!DoorAbortRequested()) {}
  uint8_t key = SessionAbove().ReadKey();
  if (!ThisHost().info.LocalMode) ComPurge();
  KitOutput.display.AbortKeys.clear();
  KitOutput.display.aborted = false;
  return key;
}

void DoorFlushKeys() {
  while (SessionAbove().KeyPressed()) SessionAbove().ReadKey();
}
