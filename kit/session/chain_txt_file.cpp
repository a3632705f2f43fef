// CHAIN.TXT, the drop file of WWIV and the hosts that follow it: 31 text
// lines. The door takes the user number, the alias and real name, the
// screen rows, the security level, ANSI, the seconds left, whether the
// caller is local, the COM port and the BBS name. The file names no node
// (the session is node 1) and has no write-back.
#include <cstdint>

#include "kit/link/text_helpers.h"
#include "kit/session/drop_file.h"
#include "kit/session/drop_file_lines.h"

namespace {

const char* LineName(int line) {
  switch (line) {
    case 1: return "user number";
    case 3: return "real name";
    case 10: return "screen rows";
    case 11: return "security level";
    case 14: return "ANSI";
    case 16: return "seconds left";
    case 21: return "baud rate";
    case 22: return "COM port";
    default: return "";
  }
}

bool NamedSo(std::string_view name) { return name == "CHAIN.TXT"; }

bool IsNumber(const std::string& text) {
  int32_t v = 0;
  return ParseDecimal(text, v);
}

bool LooksLike(const DropLines& f) {
  const std::string speed = UpCaseText(DropLine(f, 21));
  return f.present >= 22 && IsNumber(DropLine(f, 1)) && (speed == "KB" || IsNumber(speed));
}

// Seconds as hosts write them, with a fraction or none ("3600", "3600.00").
bool Seconds(const DropLines& f, DropFile& d, DropFileFault& fault) {
  if (!DropPresent(f, 16, fault)) return false;
  std::string text = DropLine(f, 16);
  const size_t point = text.find('.');
  if (point != std::string::npos) {
    const std::string fraction = text.substr(point + 1);
    if (fraction.find_first_not_of("0123456789") != std::string::npos) text.clear();
    text.resize(point);
  }
  int32_t seconds = 0;
  if (!ParseDecimal(text, seconds) || seconds < 0)
    return DropFail(fault, 16, "\"" + DropShown(f.lines[15]) + "\" is not a number of seconds");
  d.minutesLeft = seconds / 60;
  return true;
}

bool Read(const DropLines& lines, std::string_view, DropFile& out, DropFileFault& fault) {
  DropFile d;
  if (!DropNumber(lines, 1, INT32_MIN, INT32_MAX, d.userRecord, fault)) return false;
  if (!DropPresent(lines, 3, fault)) return false;
  d.handleName = DropName(DropLine(lines, 2));
  d.realName = DropName(DropLine(lines, 3));
  if (!DropNames(d, 3, fault)) return false;
  int32_t rows = 0;
  if (!DropOptionalNumber(lines, 10, 0, 255, rows, fault)) return false;
  d.screenRows = rows;
  if (!DropNumber(lines, 11, 0, 65535, d.security, fault)) return false;
  int32_t ansi = 0;
  if (!DropNumber(lines, 14, 0, 1, ansi, fault)) return false;
  d.emulation = ansi;
  if (!Seconds(lines, d, fault)) return false;
  // "KB": the sysop at the keyboard; else the caller's speed and port.
  if (!DropPresent(lines, 21, fault)) return false;
  const bool keyboard = UpCaseText(DropLine(lines, 21)) == "KB";
  if (!keyboard && !DropNumber(lines, 21, 0, INT32_MAX, d.baud, fault)) return false;
  if (!DropSerialPort(lines, 22, true, d, fault)) return false;
  if (keyboard) d.comm = CallerComm::Local;
  d.bbsName = DropLine(lines, 23);
  out = d;
  return true;
}

}  // namespace

extern const DropFileFormat kChainTxt;
const DropFileFormat kChainTxt = {"CHAIN.TXT", "chain.txt", false, NamedSo, LooksLike, Read, LineName};
