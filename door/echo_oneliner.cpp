#include "door/echo_oneliner.h"

namespace {

constexpr char kEsc = '\x1b';

// The length of a pipe code at the start of s (|00 to |31), or 0; its number
// in code.
size_t PipeCode(std::string_view s, int& code) {
  if (s.size() < 3 || s[0] != '|' || s[1] < '0' || s[1] > '9' || s[2] < '0' || s[2] > '9') return 0;
  code = (s[1] - '0') * 10 + (s[2] - '0');
  return code <= 31 ? 3 : 0;
}

// The length of an escape sequence at the start of s, or 0: ESC [ with its
// parameters up to the final byte, or ESC and one byte of 30h-7Eh. A
// sequence cut off by the end of the line goes whole.
size_t EscapeSequence(std::string_view s) {
  if (s.empty() || s[0] != kEsc) return 0;
  if (s.size() < 2) return 1;
  if (s[1] == '[') {
    size_t i = 2;
    while (i < s.size() && static_cast<uint8_t>(s[i]) >= 0x20 && static_cast<uint8_t>(s[i]) <= 0x3F) ++i;
    if (i < s.size() && static_cast<uint8_t>(s[i]) >= 0x40 && static_cast<uint8_t>(s[i]) <= 0x7E) ++i;
    return i;
  }
  return static_cast<uint8_t>(s[1]) >= 0x30 && static_cast<uint8_t>(s[1]) <= 0x7E ? 2 : 1;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

OnelinerText CleanOnelinerText(std::string_view text) {
  OnelinerText out;
  bool leading = true;  // still among the codes (and blanks) the line starts with
  size_t i = 0;
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    int code = 0;
    if (const size_t n = PipeCode(rest, code); n != 0) {
      if (leading && code >= 1 && code <= 15) out.colour = static_cast<uint8_t>(code);
      i += n;
      continue;
    }
    if (const size_t n = EscapeSequence(rest); n != 0) {
      i += n;
      continue;
    }
    const uint8_t c = static_cast<uint8_t>(text[i++]);
    if (c < 0x20) continue;
    if (c != ' ') leading = false;
    out.text += static_cast<char>(c);
  }
  out.text = std::string(TrimBlanks(out.text));
  return out;
}
