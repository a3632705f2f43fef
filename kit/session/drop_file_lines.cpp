/*
 * Cuts a drop file's text into lines and gives the format readers checked access to them by
 * number, counted from 1. The checking functions return false with the line and the reason in the
 * fault, set through DropFail, while DropLine gives an empty string for a missing line as for a
 * blank one. SplitDropLines has to run first, since the lookups rely on present matching the
 * number of lines.
 */
#include "kit/session/drop_file_lines.h"

#include "kit/link/text_helpers.h"
#include "platform/utf8_cp437.h"

DropLines SplitDropLines(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // A Ctrl-Z ends the text, as in DOS files; what follows it is dropped.
  const size_t eof = text.find('\x1a');
  if (eof != std::string_view::npos) text = text.substr(0, eof);
  DropLines f;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    f.lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
    // CR LF is one line end, so "A\r\n\r\nB" gives A, an empty line and B; a line end closing the
    // text adds no further line.
    if (end < text.size() && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
  }
  f.present = f.lines.size();
  return f;
}

std::string DropTrimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string DropLine(const DropLines& f, int line) {
  if (line < 1 || static_cast<size_t>(line) > f.present) return "";
  return DropTrimmed(f.lines[static_cast<size_t>(line - 1)]);
}

std::string DropShown(const std::string& text) {
  // Cut to 40 bytes and rid of control characters, so a message quoting it stays on one line.
  std::string s = text.substr(0, 40);
  for (char& c : s)
    if (static_cast<uint8_t>(c) < 0x20 || c == '\x7f') c = '?';
  return s;
}

bool DropFail(DropFileFault& fault, int line, const std::string& what) {
  fault.line = line;
  fault.what = what;
  return false;
}

bool DropPresent(const DropLines& f, int line, DropFileFault& fault) {
  if (static_cast<size_t>(line) <= f.present) return true;
  return DropFail(fault, line,
                  "missing: the file ends after " +
                      (f.present == 0 ? std::string("no line") : "line " + NumToText(static_cast<int32_t>(f.present))));
}

namespace {

// The line's text as it stands is what a message shows.
bool InRange(const std::string& text, int line, int32_t low, int32_t high, int32_t& value, DropFileFault& fault) {
  int32_t v = 0;
  if (!ParseDecimal(DropTrimmed(text), v)) return DropFail(fault, line, "\"" + DropShown(text) + "\" is not a number");
  if (v < low || v > high)
    return DropFail(fault, line,
                    std::to_string(v) + " is out of range (" + std::to_string(low) + "-" + std::to_string(high) + ")");
  // Set only on success, so a bad number leaves the caller's value alone.
  value = v;
  return true;
}

}  // namespace

bool DropNumber(const DropLines& f, int line, int32_t low, int32_t high, int32_t& value, DropFileFault& fault) {
  if (!DropPresent(f, line, fault)) return false;
  return InRange(f.lines[static_cast<size_t>(line - 1)], line, low, high, value, fault);
}

bool DropOptionalNumber(const DropLines& f, int line, int32_t low, int32_t high, int32_t& value, DropFileFault& fault) {
  // Missing or blank is no fault, and value keeps what the caller put there.
  if (DropLine(f, line).empty()) return true;
  return InRange(f.lines[static_cast<size_t>(line - 1)], line, low, high, value, fault);
}

bool DropLooksLikeComPort(const std::string& text) {
  std::string t = DropTrimmed(text);
  if (!t.empty() && t.back() == ':') t.pop_back();
  if (t.size() < 4 || UpCaseText(t.substr(0, 3)) != "COM") return false;
  int32_t port = 0;
  return ParseDecimal(t.substr(3), port) && port >= 0;
}

bool DropSerialPort(const DropLines& f, int line, bool zeroIsLocal, DropFile& out, DropFileFault& fault) {
  if (!DropPresent(f, line, fault)) return false;
  const std::string t = DropLine(f, line);
  out.linkLine = line;
  // PutLink goes by the device path when there is one, so the handle of 0 is not taken for a port.
  if (!t.empty() && t[0] == '/') {
    out.comm = CallerComm::Serial;
    out.devicePath = t;
    out.handle = 0;
    return true;
  }
  std::string digits = t;
  if (!digits.empty() && digits.back() == ':') digits.pop_back();
  // "COM2:" has lost its colon above and loses its prefix here, so it reads as 2, just as a bare
  // "2" does.
  if (digits.size() > 3 && UpCaseText(digits.substr(0, 3)) == "COM") digits = digits.substr(3);
  int32_t port = 0;
  if (!ParseDecimal(digits, port) || port < (zeroIsLocal ? 0 : 1) || port > 255)
    return DropFail(
        fault, line,
        "\"" + DropShown(f.lines[static_cast<size_t>(line - 1)]) + "\" is not a serial port (COMn or a device path)");
  out.comm = port == 0 ? CallerComm::Local : CallerComm::Serial;
  out.handle = port;
  return true;
}

std::string DropName(const std::string& text) { return HostTextToCp437(DropTrimmed(text)); }

bool DropNames(DropFile& d, int line, DropFileFault& fault) {
  if (d.realName.empty()) d.realName = d.handleName;
  if (d.handleName.empty()) d.handleName = d.realName;
  // Each name has stood in for the other by now, so an empty one means both were empty.
  if (d.realName.empty()) return DropFail(fault, line, "the caller has neither a name nor a handle");
  return true;
}
