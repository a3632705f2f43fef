#include "kit/session/host_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/output_channel.h"
#include "kit/session/failure_report.h"
#include "platform/file_info.h"
#include "platform/file_io.h"
#include "platform/halt.h"
#include "platform/hostfs.h"

// The host opens its shared files with DOS share modes (read-only, denying
// writers). POSIX has no such modes, so a plain read-only open stands in; the
// host and the other nodes take no locks on these files either.

namespace {

constexpr size_t kDropLineMax = 80;

std::string RaVariable() {
  const char* value = std::getenv("RA");
  return value ? value : "";
}

// A host record: as much of the file as fits into the image. A shorter file
// leaves the rest of the image as it was; a read error ends the program.
void ReadRecordFile(const FileDescriptor& file, uint8_t* image, size_t size) {
  if (ReadNext(file, image, size) < 0) FailWithRunTimeError(DosErrorFromErrno(errno, false));
}

// A directory of that name is no file to read: DOS refuses to open one,
// and so does the host's search for its configuration.
RegularFile OpenHostRecord(const std::string& path, bool quiet) {
  RegularFile file = HostOpen(ThisHost().info.dirs, path, HostAccess::Read, quiet);
  FileInfo info;
  if (file.IsOpen() && DescriptorInfo(file.file.fd, info) && info.directory) {
    file.file.Close();
    file.err = EISDIR;
  }
  errno = file.err;
  return file;
}

// A FIFO or a device at the first name counts as no file too, and is what a
// message names: a missing second file says less than a refused first one.
RegularFile OpenFirst(const std::string& first, const std::string& second, bool quiet) {
  RegularFile file = OpenHostRecord(first, quiet);
  if (file.IsOpen()) return file;
  RegularFile next = OpenHostRecord(second, quiet);
  if (next.IsOpen() || !file.kind || next.kind) return next;
  errno = file.err;
  return file;
}

// The host's own line, then what the sysop needs to put it right.
[[noreturn]] void NoUsableHost(const std::string& why) {
  DoorFailureLine(ThisHost().info.HostConfigRead ? " \xFE Incompatible Remote Access version"
                                                 : " \xFE No BBS system detected, halting !");
  if (!why.empty()) DoorFailureNote(why);
  DoorFailureEnd();
}

// Text-file reading as DOS does it: lines end in CR LF (a bare CR or LF also
// ends one) and Ctrl-Z ends the file.
struct TextReader {
  const FileDescriptor& file;
  uint8_t buf[128] = {};
  size_t pos = 0;
  size_t fill = 0;
  bool ended = false;
};

int PeekByte(TextReader& t) {
  if (t.ended) return -1;
  if (t.pos == t.fill) {
    ssize_t n = ReadNext(t.file, t.buf, sizeof t.buf);
    if (n < 0) FailWithRunTimeError(DosErrorFromErrno(errno, false));
    t.pos = 0;
    t.fill = static_cast<size_t>(n);
    if (n == 0) {
      t.ended = true;
      return -1;
    }
  }
  if (t.buf[t.pos] == 0x1A) {
    t.ended = true;
    return -1;
  }
  return t.buf[t.pos];
}

// The characters of a line, at most kDropLineMax; the rest of a longer line
// is skipped. Characters past the line's end keep what an earlier line left
// there.
using LineBuffer = uint8_t[kDropLineMax];
void ReadTextLine(TextReader& t, LineBuffer& line) {
  size_t len = 0;
  for (;;) {
    int c = PeekByte(t);
    if (c < 0) break;
    ++t.pos;
    if (c == '\n') break;
    if (c == '\r') {
      if (PeekByte(t) == '\n') ++t.pos;
      break;
    }
    if (len < kDropLineMax) line[len++] = static_cast<uint8_t>(c);
  }
}

void ReadDorInfo() {
  const std::string dir =
      ThisHost().hostConfig[hostconfig::kMultiLine] ? ThisHost().info.StartDir : ThisHost().info.SystemDir;
  const FileDescriptor file = HostOpenRead(ThisHost().info.dirs, dir + "DORINFO1.DEF");
  if (!file.IsOpen()) return;
  TextReader reader{file};
  LineBuffer line = {};
  for (int i = 0; i < 4; ++i) ReadTextLine(reader, line);
  // The fourth line names the port, "COMn": its fourth character is the digit.
  ThisHost().info.ComNumber = static_cast<uint8_t>(line[3] - '0');
}

void ReadUserOn() {
  const FileDescriptor file = HostOpenRead(ThisHost().info.dirs, ThisHost().info.SystemDir + "USERON.BBS");
  if (!file.IsOpen()) return;
  const std::string caller = ExitInfoString(exitinfo::kCallerName);
  uint8_t rec[kUserOnSize];
  // A read error or a cut-off last record ends the search; what was found
  // so far stands.
  for (int32_t number = 0; ReadNext(file, rec, sizeof rec) == static_cast<ssize_t>(sizeof rec); ++number) {
    if (RecString(rec, sizeof rec, 0) != caller) continue;  // caller's name
    ThisHost().info.NodeNumber = rec[72];                   // node number
    ThisHost().info.UserOnRecord = number;
    std::memcpy(ThisHost().info.UserOnImage, rec, sizeof rec);
    ThisHost().info.UserOnFound = true;
  }
}

}  // namespace

std::string FullHostPath(std::string_view path) {
  const bool drive =
      path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  const size_t rest = drive ? 2 : 0;
  if (path.size() > rest && (path[rest] == '\\' || path[rest] == '/')) return CutText(path);
  std::string cwd = HostCurrentDir();
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  return CutText(cwd + std::string(path.substr(rest)));
}

bool RaHostPresent() {
  const std::string ra = RaVariable();
  const char last = LastChar(ra);
  const std::string raConfig = ra + (last == ':' || last == '\\' || last == '/' ? "" : "\\") + "CONFIG.RA";
  return HostExists("CONFIG.RA") || HostExists(raConfig);
}

void DetectHost() {
  const std::string ra = RaVariable();
  if (!RaHostPresent())
    NoUsableHost("no CONFIG.RA in " + ThisHost().info.StartDir +
                 (ra.empty() ? " and the RA variable is not set" : " nor in RA=" + ra));

  ThisHost().info.SystemDir = DirWithSlash(ra);
  // Before CONFIG.RA there is no log for a report: the message says it.
  RegularFile file = OpenFirst(ThisHost().info.StartDir + "CONFIG.RA", ThisHost().info.SystemDir + "CONFIG.RA", true);
  std::string why;
  if (!file.IsOpen()) {
    why = "CONFIG.RA cannot be read: " + file.Why();
    DoorFailureLine("\xFE Error opening CONFIG.RA!");
  } else {
    ReadRecordFile(file.file, ThisHost().hostConfig, kHostConfigSize);
    ThisHost().info.HostConfigRead = true;
  }

  ThisHost().info.SystemDir = DirWithSlash(HostConfigString(hostconfig::kSystemDir));
  if (ThisHost().hostConfig[hostconfig::kMultiLine] == 0)
    ThisHost().info.ExitInfoPath = FullHostPath(ThisHost().info.SystemDir + "EXITINFO.BBS");
  const uint16_t version = RecWord(ThisHost().hostConfig, hostconfig::kVersion);
  if (version < 0x0200) {
    if (ThisHost().info.HostConfigRead)
      why = "CONFIG.RA has version 0x" + ByteToHex(static_cast<uint8_t>(version >> 8)) +
            ByteToHex(static_cast<uint8_t>(version)) + "; 0x0200 or later is needed";
    NoUsableHost(why);
  }

  file = OpenFirst(ThisHost().info.StartDir + "MODEM.RA", ThisHost().info.SystemDir + "MODEM.RA", false);
  if (!file.IsOpen()) {
    DoorFailureLine("\xFE Error opening MODEM.RA");
  } else {
    ReadRecordFile(file.file, ThisHost().modemConfig, kModemConfigSize);
    ThisHost().info.ModemConfigRead = true;
  }
  ThisHost().info.HostFound = true;
}

void ReadExitInfo() {
  // A drop file session's record lives in memory only.
  if (!ThisHost().info.Host.ExitRecord) return;
  const RegularFile file = HostOpen(ThisHost().info.dirs, ThisHost().info.ExitInfoPath, HostAccess::Read, true);
  if (!file.IsOpen()) {
    const std::string why = "cannot read " + ThisHost().info.ExitInfoPath + ": " + file.Why();
    DoorFailureLine("\xFE Error opening EXITINFO.BBS! (READ)");
    DoorFailureNote(why);
    DoorFailureEnd();
  }
  ReadRecordFile(file.file, ThisHost().exitInfo, kExitInfoSize);
  if (RecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft) == 0)
    SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 1);
  ThisHost().info.AnsiFlag = (ThisHost().exitInfo[exitinfo::kAttr] & 0x08) != 0;
  ThisHost().info.AvatarFlag = (ThisHost().exitInfo[exitinfo::kAttr2] & 0x02) != 0;
  ThisHost().info.ExitInfoRead = true;
}

void ReadDropFiles() {
  ReadDorInfo();
  ReadUserOn();
}
