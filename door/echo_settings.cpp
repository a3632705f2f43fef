/*
 * Turns the text of the settings file into an EchoSettings, refusing the whole file at the first
 * fault. LoadEchoSettings fetches the bytes and tells an absent file from a bad one;
 * ParseEchoSettings splits them into lines, matches each keyword and checks its value, with
 * ParseFtnAddress for the address. Values gather in a local copy that reaches the caller only
 * after the last check, so half-read settings are never handed out.
 */
#include "door/echo_settings.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "kit/link/session_info.h"
#include "platform/hostfs.h"

namespace {

// Takes digits only, with no sign or blank. Five digits may still be too large: "70000" passes the
// length test and is refused by the range test, before the cast could cut it down to 4464.
bool ParseNumber(std::string_view text, uint16_t& out) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return false;
  out = static_cast<uint16_t>(value);
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Tabs count as control bytes here, so a tab inside a value is refused while those around it have
// been trimmed. DEL (7Fh) is not covered; the Tag check looks for it itself.
bool HasControlByte(std::string_view s) {
  for (char c : s)
    if (static_cast<uint8_t>(c) < 0x20) return true;
  return false;
}

// The lengths are compared first because the view has no NUL at its end, and because strncasecmp
// alone would let "Are" match "Area".
bool SameWord(std::string_view a, const char* b) {
  return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// The longest origin line other software handles is 79 characters.
constexpr size_t kMaxOriginLine = 79;

}  // namespace

bool ParseFtnAddress(std::string_view text, FtnAddress& out) {
  // Without an '@', find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('@'));
  size_t colon = text.find(':'), slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return false;
  // For "2:250/1.3" the colon is at 1, the slash at 5 and the dot at 7, which gives a net of three
  // characters and a node of one. The dot is looked for after the slash only; one before it makes
  // the zone or net fail as a number.
  size_t dot = text.find('.', slash);
  FtnAddress a;
  if (!ParseNumber(text.substr(0, colon), a.zone) || !ParseNumber(text.substr(colon + 1, slash - colon - 1), a.net))
    return false;
  std::string_view node =
      text.substr(slash + 1, dot == std::string_view::npos ? std::string_view::npos : dot - slash - 1);
  if (!ParseNumber(node, a.node)) return false;
  // A dot must be followed by a number: "2:250/1." is refused, while "2:250/1.0" equals "2:250/1".
  if (dot != std::string_view::npos && !ParseNumber(text.substr(dot + 1), a.point)) return false;
  // Net, node and point may be 0, the zone may not.
  if (a.zone == 0) return false;
  out = a;
  return true;
}

std::string FtnAddressText(const FtnAddress& a) {
  std::string s = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) s += "." + std::to_string(a.point);
  return s;
}

bool ParseEchoSettings(std::string_view bytes, EchoSettings& settings, std::string& error) {
  EchoSettings s;
  // The first kRequired words of kWords are the ones the file must give, and the index into kWords
  // is also the case number in the switch below. A new word needs its place in all of these.
  constexpr int kCount = 6, kRequired = 4;
  bool seen[kCount] = {};
  static const char* const kWords[kCount] = {"Area", "Address", "Tag", "Origin", "Format", "Board"};
  int lineNo = 0;
  // Captures lineNo by reference, so the message names the line being read at the time of the
  // call.
  auto fail = [&error, &lineNo](const std::string& why) {
    error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    std::string_view line = bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // A last line without a line feed is still read; pos then goes to the end and stops the loop.
    pos = end == std::string_view::npos ? bytes.size() : end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = TrimBlanks(line);
    // Skipped lines have been counted already, so the numbers in messages match an editor's. A ';'
    // or '#' further along a line belongs to the value.
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    size_t gap = 0;
    while (gap < line.size() && !IsBlank(line[gap])) ++gap;
    std::string_view word = line.substr(0, gap), value = TrimBlanks(line.substr(gap));
    int which = -1;
    for (int i = 0; i < kCount; ++i)
      if (SameWord(word, kWords[i])) which = i;
    if (which < 0)
      return fail("unknown setting \"" + std::string(word) +
                  "\" (expected Area, Address, Tag, Origin, Format or Board)");
    // Keywords match in any case, so "tag" after "Tag" is a repeat too.
    if (seen[which]) return fail(std::string(kWords[which]) + " is given twice");
    seen[which] = true;
    if (value.empty()) return fail(std::string(kWords[which]) + " has no value");
    if (HasControlByte(value)) return fail(std::string(kWords[which]) + " holds a control character");
    switch (which) {
      case 0:
        if (value.front() != '/') return fail("Area must be a full directory path (starting with /)");
        s.areaDir = std::string(value);
        // File names can then be appended directly; a lone "/" stays as it is.
        if (s.areaDir.back() != '/') s.areaDir += '/';
        break;
      case 1:
        if (!ParseFtnAddress(value, s.address))
          return fail("Address \"" + std::string(value) + "\" is not an FTN address like 2:250/1 or 2:250/1.3");
        break;
      case 2:
        if (value.size() > kMaxBoardTag)
          return fail("Tag is longer than " + std::to_string(kMaxBoardTag) + " characters");
        for (char c : value)
          if (IsBlank(c) || c == '\x7f') return fail("Tag must be one word");
        s.boardTag = std::string(value);
        break;
      case 3: s.origin = std::string(value); break;
      case 4:
        if (SameWord(value, "quipwall"))
          s.format = EchoFormat::QuipWall;
        else if (SameWord(value, "ibol"))
          s.format = EchoFormat::Oneliner;
        else if (SameWord(value, "both"))
          s.format = EchoFormat::Both;
        else
          return fail("Format \"" + std::string(value) + "\" is none of quipwall, ibol and both");
        break;
      default:
        if (value.size() > kMaxBoardName)
          return fail("Board is longer than " + std::to_string(kMaxBoardName) + " characters");
        s.boardName = std::string(value);
        break;
    }
  }
  // The fallback needs no length check against kMaxBoardName: the shortest address, such as
  // "1:0/0", leaves the origin at most 60 characters, below the 71 allowed.
  if (s.boardName.empty()) s.boardName = s.origin;
  for (int i = 0; i < kRequired; ++i)
    if (!seen[i]) {
      // No line number here, as the fault is a line that is absent.
      error = std::string("no ") + kWords[i] + " line";
      return false;
    }
  // " * Origin: " + text + " (" + address + ")"
  const size_t room = kMaxOriginLine - 11 - 3 - FtnAddressText(s.address).size();
  if (s.origin.size() > room) {
    error = "Origin is longer than " + std::to_string(room) + " characters (the origin line holds 79 with the address)";
    return false;
  }
  s.linked = true;
  settings = s;
  return true;
}

EchoLoad LoadEchoSettings(EchoSettings& settings, std::string& error) {
  // Cleared first, so that linked is false on every return but Linked, whatever the caller's
  // settings held before.
  settings = EchoSettings{};
  const std::string path = ThisHost().info.HomeDir + kEchoFileName;
  std::string bytes, why;
  // The reason (a FIFO, another user's link) goes into this one message.
  if (!HostReadFile(ThisHost().info.dirs, path, bytes, &why)) {
    // An absent file is the ordinary unlinked wall and gives no message. errno is tested before
    // other calls can change it.
    if (errno == ENOENT) return EchoLoad::NotLinked;
    error = HostNativePath(path) + ": " + why;
    return EchoLoad::Bad;
  }
  if (!ParseEchoSettings(bytes, settings, why)) {
    error = HostNativePath(path) + " " + why;
    return EchoLoad::Bad;
  }
  return EchoLoad::Linked;
}
