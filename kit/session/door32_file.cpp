#include "kit/session/door32_file.h"

#include <cstdint>

#include "kit/session/drop_file.h"
#include "kit/session/drop_file_lines.h"

namespace {

constexpr int kDoor32Lines = 11;

const char* LineName(int line) {
  // Line n of the file is kNames[n - 1].
  static constexpr const char* kNames[kDoor32Lines] = {"comm type",    "comm handle", "baud rate",  "BBS name",
                                                       "user record",  "real name",   "handle",     "security level",
                                                       "minutes left", "emulation",   "node number"};
  return line >= 1 && line <= kDoor32Lines ? kNames[line - 1] : "";
}

bool NamedSo(std::string_view name) { return name == "DOOR32.SYS"; }

// Eleven lines or so, the first a comm type.
bool LooksLike(const DropLines& f) {
  const std::string first = DropLine(f, 1);
  // DropFileFormatOf asks this format first, so the limit below 20 lines leaves a CHAIN.TXT whose
  // user number is 1 to its own check, which wants at least 22.
  return f.present >= 3 && f.present < 20 && (first == "0" || first == "1" || first == "2");
}

bool Read(const DropLines& lines, std::string_view, DropFile& out, DropFileFault& fault) {
  DropFile d;
  int32_t v = 0;
  if (!DropNumber(lines, 1, 0, 2, v, fault)) return false;
  d.comm = static_cast<CallerComm>(v);
  if (!DropPresent(lines, 2, fault)) return false;
  // Kept so that a later refusal of the link can name this line. For a local caller the line must
  // exist, but its content is not looked at.
  d.linkLine = 2;
  if (d.comm == CallerComm::Telnet) {
    // -1: a host that lends the door no socket (the link is named on the
    // command line instead).
    if (!DropNumber(lines, 2, -1, INT32_MAX, v, fault)) return false;
    d.handle = v;
  } else if (d.comm == CallerComm::Serial) {
    if (!DropSerialPort(lines, 2, false, d, fault)) return false;
  }
  if (!DropNumber(lines, 3, 0, INT32_MAX, d.baud, fault)) return false;
  if (!DropPresent(lines, 4, fault)) return false;
  d.bbsName = DropLine(lines, 4);
  if (!DropNumber(lines, 5, INT32_MIN, INT32_MAX, d.userRecord, fault)) return false;
  if (!DropPresent(lines, 6, fault) || !DropPresent(lines, 7, fault)) return false;
  d.realName = DropName(DropLine(lines, 6));
  d.handleName = DropName(DropLine(lines, 7));
  if (!DropNames(d, 6, fault)) return false;
  if (!DropNumber(lines, 8, 0, 65535, d.security, fault)) return false;
  if (!DropNumber(lines, 9, 0, INT32_MAX, d.minutesLeft, fault)) return false;
  int32_t emulation = 0;
  if (!DropNumber(lines, 10, 0, 4, emulation, fault)) return false;
  d.emulation = emulation;
  int32_t node = 0;
  if (!DropNumber(lines, 11, 1, 255, node, fault)) return false;
  d.node = node;
  // Copied only after every check has passed, so a failed read leaves the caller's record as it
  // was.
  out = d;
  return true;
}

}  // namespace

extern const DropFileFormat kDoor32Sys;
const DropFileFormat kDoor32Sys = {"DOOR32.SYS", "door32.sys", false, NamedSo, LooksLike, Read, LineName};

bool ParseDoor32(std::string_view text, DropFile& out, DropFileFault& fault) {
  return ParseDropFile(kDoor32Sys, text, "DOOR32.SYS", out, fault);
}
