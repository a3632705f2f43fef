// DORINFOn.DEF on its own, as RBBS and QuickBBS style hosts write it with no
// Remote Access file beside it: 13 text lines. The door takes the BBS name,
// the COM port, the baud rate, the caller's first and last name, location,
// emulation, security and minutes left; the node is the n of the file's
// name. The file has no write-back. (Beside a Remote Access host's files the
// host's path reads only its port.)
#include <cstdint>

#include "kit/link/text_helpers.h"
#include "kit/session/drop_file.h"
#include "kit/session/drop_file_lines.h"

namespace {

const char* LineName(int line) {
  switch (line) {
    case 4: return "COM port";
    case 7: return "caller's first name";
    case 10: return "emulation";
    case 11: return "security level";
    case 12: return "minutes left";
    default: return "";
  }
}

bool NamedSo(std::string_view name) { return name.starts_with("DORINFO") && name.ends_with(".DEF"); }

bool LooksLike(const DropLines& f) {
  return f.present >= 10 && DropLooksLikeComPort(DropLine(f, 4)) && !DropLooksLikeComPort(DropLine(f, 1));
}

// DORINFO3.DEF is node 3's; a name without a node number is node 1's.
int NodeOf(std::string_view name) {
  int32_t node = 0;
  if (!NamedSo(name) || !ParseDecimal(name.substr(7, name.size() - 11), node) || node < 1 || node > 255) return 1;
  return node;
}

bool Read(const DropLines& lines, std::string_view name, DropFile& out, DropFileFault& fault) {
  DropFile d;
  if (!DropPresent(lines, 1, fault)) return false;
  d.bbsName = DropLine(lines, 1);
  if (!DropSerialPort(lines, 4, true, d, fault)) return false;
  // "38400 BAUD,N,8,1": the speed is the number in front.
  if (!DropPresent(lines, 5, fault)) return false;
  const std::string speed = DropLine(lines, 5);
  int32_t baud = 0;
  if (ParseDecimal(speed.substr(0, speed.find_first_not_of("0123456789")), baud)) d.baud = baud;
  if (!DropPresent(lines, 8, fault)) return false;
  d.realName = DropName(DropTrimmed(DropLine(lines, 7) + " " + DropLine(lines, 8)));
  if (!DropNames(d, 7, fault)) return false;
  d.location = DropName(DropLine(lines, 9));
  int32_t emulation = 0;
  if (!DropNumber(lines, 10, 0, 2, emulation, fault)) return false;
  d.emulation = emulation;
  if (!DropNumber(lines, 11, 0, 65535, d.security, fault)) return false;
  if (!DropNumber(lines, 12, 0, INT32_MAX, d.minutesLeft, fault)) return false;
  d.node = NodeOf(name);
  out = d;
  return true;
}

}  // namespace

extern const DropFileFormat kDorInfoDef;
const DropFileFormat kDorInfoDef = {"DORINFO1.DEF", "dorinfo1.def", true, NamedSo, LooksLike, Read, LineName};
