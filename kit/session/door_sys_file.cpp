// DOOR.SYS, the drop file nearly every host writes: 52 text lines (31 in the
// short form some hosts write). The door takes the port, the node, the
// caller's name, location, security, minutes and graphics mode, and, where
// the file goes on that far, the page length, user record, alias and ANSI
// line. The file has no write-back.
#include <cstdint>

#include "kit/link/text_helpers.h"
#include "kit/session/drop_file.h"
#include "kit/session/drop_file_lines.h"

namespace {

const char* LineName(int line) {
  switch (line) {
    case 1: return "COM port";
    case 2: return "baud rate";
    case 4: return "node number";
    case 10: return "caller's name";
    case 15: return "security level";
    case 19: return "minutes left";
    case 20: return "graphics mode";
    case 21: return "page length";
    case 26: return "user record";
    case 39: return "ANSI in NG mode";
    default: return "";
  }
}

bool NamedSo(std::string_view name) { return name == "DOOR.SYS"; }

bool LooksLike(const DropLines& f) { return DropLooksLikeComPort(DropLine(f, 1)); }

// GR: graphics (ANSI); RIP is served as ANSI. NG and 7E callers get plain
// text, but one whose terminal does ANSI in NG mode (line 39) gets ANSI.
bool Graphics(const DropLines& f, DropFile& d, DropFileFault& fault) {
  if (!DropPresent(f, 20, fault)) return false;
  const std::string mode = UpCaseText(DropLine(f, 20));
  if (mode != "GR" && mode != "NG" && mode != "7E" && mode != "RIP")
    return DropFail(fault, 20, "\"" + DropShown(f.lines[19]) + "\" is not GR, NG, 7E or RIP");
  const std::string ansi = UpCaseText(DropLine(f, 39));
  if (!ansi.empty() && ansi != "Y" && ansi != "N")
    return DropFail(fault, 39, "\"" + DropShown(f.lines[38]) + "\" is not Y or N");
  d.emulation = mode == "GR" ? 1 : mode == "RIP" ? 3 : mode == "NG" && ansi == "Y" ? 1 : 0;
  return true;
}

bool Read(const DropLines& lines, std::string_view, DropFile& out, DropFileFault& fault) {
  DropFile d;
  if (!DropSerialPort(lines, 1, true, d, fault)) return false;
  // Some hosts leave the speed of a local session blank.
  if (!DropPresent(lines, 2, fault) || !DropOptionalNumber(lines, 2, 0, INT32_MAX, d.baud, fault)) return false;
  int32_t node = 0;
  if (!DropNumber(lines, 4, 1, 255, node, fault)) return false;
  d.node = node;
  if (!DropPresent(lines, 10, fault)) return false;
  d.realName = DropName(DropLine(lines, 10));
  d.location = DropName(DropLine(lines, 11));
  if (!DropNumber(lines, 15, 0, 65535, d.security, fault)) return false;
  if (!DropNumber(lines, 19, 0, INT32_MAX, d.minutesLeft, fault)) return false;
  if (!Graphics(lines, d, fault)) return false;
  int32_t rows = 0;
  if (!DropOptionalNumber(lines, 21, 0, 255, rows, fault)) return false;
  d.screenRows = rows;
  if (!DropOptionalNumber(lines, 26, INT32_MIN, INT32_MAX, d.userRecord, fault)) return false;
  d.handleName = DropName(DropLine(lines, 36));
  if (!DropNames(d, 10, fault)) return false;
  out = d;
  return true;
}

}  // namespace

extern const DropFileFormat kDoorSys;
const DropFileFormat kDoorSys = {"DOOR.SYS", "door.sys", false, NamedSo, LooksLike, Read, LineName};
