#include "kit/session/node_activity.h"

#include <cerrno>
#include <cstdint>

#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/session/session.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/file_replace.h"
#include "platform/halt.h"
#include "platform/hostfs.h"

void ResetActivityFiles() { ThisSession().activity = ActivityFiles{}; }

namespace {

constexpr size_t kHoursLength = 5;  // HH:MM
constexpr size_t kHoursStride = kHoursLength + 1;

std::string PageStatPath() { return ThisHost().info.SystemDir + "PageStat.RA"; }

// The first line of a text file, at most 255 characters (the rest of a longer
// line is not read). A read error ends the program.
std::string ReadFirstLine(const FileDescriptor& file) {
  std::string line;
  char buf[128];
  for (;;) {
    const ssize_t n = ReadNext(file, buf, sizeof buf);
    if (n < 0) FailWithRunTimeError(DosErrorFromErrno(errno, false));
    if (n == 0) return line;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buf[i];
      if (c == '\r' || c == '\n' || c == 0x1A) return line;
      if (line.size() < kMaxText) line += c;
    }
    if (line.size() >= kMaxText) return line;
  }
}

// 0 = Sunday.
int DayOfWeek(int year, int month, int day) {
  static constexpr int kMonthShift[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) --year;
  return (year + year / 4 - year / 100 + year / 400 + kMonthShift[(month - 1) % 12] + day) % 7;
}

std::string PagingHours(size_t offset, int day) {
  return HostConfigString(offset + static_cast<size_t>(day) * kHoursStride).substr(0, kHoursLength);
}

}  // namespace

std::string ActivityFilePath() {
  std::string dir = HostConfigString(hostconfig::kNodeDir);
  dir = dir.empty() ? ThisHost().info.SystemDir : DirWithSlash(dir);
  return dir + "UserDoes." + NumToText(ThisHost().info.NodeNumber);
}

int WriteActivityLine(std::string_view path, std::string_view text) {
  // The node-file directory is shared with the host and the other nodes.
  // Nobody needs the line after a crash, so it is not synced.
  ReplaceOptions options;
  options.followLink = false;
  options.durable = false;
  return ReplaceFile(ThisHost().info.dirs.NativePath(path), std::string(text) + "\r\n", options);
}

void DoorSetActivity(std::string_view text) {
  text = text.substr(0, 70);
  if (ThisHost().hostConfig[hostconfig::kMultiLine] == 0) return;
  WriteActivityLine(ActivityFilePath(), text);
}

void AddActivityFile(ActivityFiles& files, std::string_view path) {
  // Kept absolute: the exit handler may run after the current directory changed.
  std::string native = HostNativePath(path);
  if (native.empty() || native[0] != '/') native = HostCurrentDir() + "/" + native;
  for (const std::string& known : files.DoorFiles)
    if (known == native) return;
  files.DoorFiles.push_back(native);
}

void DoorAddActivityFile(std::string_view path) { AddActivityFile(ThisSession().activity, path); }

void ClearActivity(const ActivityFiles& files) {
  HostDelete(ActivityFilePath());
  for (const std::string& path : files.DoorFiles) HostDelete(path);
}

void DoorClearActivity() { ClearActivity(ThisSession().activity); }

uint8_t DoorPageStatus() {
  const FileDescriptor file = HostOpenRead(PageStatPath());
  if (!file.IsOpen()) return pagestatus::kByHours;
  const std::string line = ReadFirstLine(file);
  int32_t n = 0;
  return ParseDecimal(line, n) ? static_cast<uint8_t>(n) : pagestatus::kByHours;
}

void DoorSetPageStatus(uint8_t status) {
  FileDescriptor file = HostCreate(PageStatPath());
  if (!file.IsOpen()) FailWithRunTimeError(DosErrorFromErrno(errno, true));
  if (!HostWriteAll(file.fd, NumToText(status) + "\r\n")) FailWithRunTimeError(DosErrorFromErrno(errno, true));
  if (const int err = file.Close(); err != 0) FailWithRunTimeError(DosErrorFromErrno(err, true));
}

bool DoorSysopAvailable() {
  const LocalDateTime t = NowLocal();
  const int day = DayOfWeek(t.year, t.month, t.day);
  const uint8_t status = DoorPageStatus();
  if (status == pagestatus::kNotAvailable) return false;
  if (status == pagestatus::kAvailable) return true;
  // kByHours, and any value the host does not define: the paging hours decide.
  const std::string start = PagingHours(hostconfig::kPageStart, day);
  const std::string end = PagingHours(hostconfig::kPageEnd, day);
  const std::string now = PadLeft(NumToText(t.hour), 2, '0') + ":" + PadLeft(NumToText(t.minute), 2, '0');
  if (start < end) return now > start && now < end;
  // Hours that run past midnight, equal hours, or none set.
  return now > start || now < end;
}
