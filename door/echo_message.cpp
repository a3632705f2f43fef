/*
 * Turns a wall line into the bytes of a stored echomail message, and such bytes back into a wall
 * line. Writing fills a zeroed header of fixed size through the Put helpers and appends the text
 * lines in the order the reader relies on. Reading checks the header first, then walks the text,
 * telling kludges from plain lines, and refuses a message that lacks a needed part. The import
 * compares the address and MSGID found here to spot this board's own messages and repeats.
 */
#include "door/echo_message.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Header layout: four NUL-ended texts of fixed room, then 16-bit
// little-endian numbers.
constexpr size_t kFromAt = 0, kFromSize = 36;
constexpr size_t kToAt = 36, kToSize = 36;
constexpr size_t kSubjectAt = 72, kSubjectSize = 72;
constexpr size_t kDateAt = 144, kDateSize = 20;
constexpr size_t kOrigNodeAt = 168;
constexpr size_t kOrigNetAt = 172;
constexpr size_t kAttrAt = 186;

constexpr const char* kTagKludge = "QUIPTAG: ";
constexpr const char* kTearLine = "--- QuipWall";
constexpr const char* kOriginStart = " * Origin: ";

// The header must arrive zero-filled: only the text's bytes are written, and the zeros behind them
// end it. A 40-character name in the 36-byte From field is cut to 35.
void PutText(std::string& header, size_t at, size_t room, std::string_view text) {
  text = text.substr(0, room - 1);  // the room holds the closing NUL too
  header.replace(at, text.size(), text);
}

void PutWord(std::string& header, size_t at, uint16_t value) {
  header[at] = static_cast<char>(value & 0xFF);
  header[at + 1] = static_cast<char>(value >> 8);
}

uint16_t GetWord(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// Needs at to lie within bytes, since substr throws past the end; ParseEchoMessage checks the
// header size first.
bool TextEnds(std::string_view bytes, size_t at, size_t room) {
  return bytes.substr(at, room).find('\0') != std::string_view::npos;
}

// The author's name without the separator the wall puts after it.
std::string_view AuthorName(std::string_view author) {
  if (author.size() >= 3 && author.substr(author.size() - 3) == " \xE8 ") author.remove_suffix(3);
  return author;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool ParseMsgid(std::string_view value, EchoLineRec& out) {
  size_t gap = value.find(' ');
  if (gap == std::string_view::npos) return false;
  std::string_view serial = value.substr(gap + 1);
  while (!serial.empty() && serial.back() == ' ') serial.remove_suffix(1);
  if (serial.empty() || serial.size() > 8) return false;
  for (char c : serial)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  if (!ParseFtnAddress(value.substr(0, gap), out.from)) return false;
  // One spelling for one MSGID, whatever domain or leading zeros came with it.
  char id[16];
  // For example, "2:250/1@fidonet ABCD" becomes "2:250/1 0000abcd". The serial has at most eight
  // hex digits, so this part is nine characters with its blank and fits id.
  std::snprintf(id, sizeof id, " %08lx", std::strtoul(std::string(serial).c_str(), nullptr, 16));
  out.msgid = FtnAddressText(out.from) + id;
  return true;
}

}  // namespace

std::string FtnDateTime(time_t when) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm t {};
  localtime_r(&when, &t);
  char buf[32];
  // This makes 19 characters, which with the NUL fill the 20-byte date field exactly. tm_year
  // counts from 1900, so 2031 is 131 and prints as 31.
  std::snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", t.tm_mday, kMonths[t.tm_mon], t.tm_year % 100,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string FormatEchoMessage(std::string_view author, std::string_view coded, const EchoSettingsRec& settings,
                              uint32_t serial, time_t when) {
  std::string header(kMsgHeaderSize, '\0');
  PutText(header, kFromAt, kFromSize, AuthorName(author));
  PutText(header, kToAt, kToSize, "All");
  // The line's characters, for a reader's message list.
  std::string plain;
  // The coded line holds pairs of colour byte (colour + 40) and character, so the characters sit
  // at the odd positions: 47 'H' 47 'i' gives "Hi".
  for (size_t i = 1; i < coded.size(); i += 2) plain += coded[i];
  PutText(header, kSubjectAt, kSubjectSize, plain);
  PutText(header, kDateAt, kDateSize, FtnDateTime(when));
  PutWord(header, kOrigNodeAt, settings.address.node);
  PutWord(header, kOrigNetAt, settings.address.net);
  PutWord(header, kAttrAt, msgattr::kLocal);

  const std::string address = FtnAddressText(settings.address);
  char id[16];
  std::snprintf(id, sizeof id, "%08x", serial);
  std::string text;
  text += "\x01MSGID: " + address + " " + id + "\r";
  // The literal is split because C is a hex digit and would otherwise be taken into the \x01
  // escape.
  text += "\x01" "CHRS: CP437 2\r";
  text += "\x01" + std::string(kTagKludge) + settings.boardTag + "\r";
  // The reader knows the author and the coded line by position alone, so no other plain line may
  // come before or between them. Here the author keeps its separator, unlike in the header.
  text += std::string(author) + "\r";
  text += std::string(coded) + "\r";
  text += std::string(kTearLine) + "\r";
  text += kOriginStart + settings.origin + " (" + address + ")\r";
  return header + text + '\0';
}

bool ParseEchoMessage(std::string_view bytes, EchoLineRec& out, std::string& why) {
  // Cleared first, so nothing of an earlier message stays. After a false return it may be partly
  // filled.
  out = EchoLineRec{};
  if (bytes.size() < kMsgHeaderSize) {
    why = "shorter than a message header";
    return false;
  }
  if (!TextEnds(bytes, kFromAt, kFromSize) || !TextEnds(bytes, kToAt, kToSize) ||
      !TextEnds(bytes, kSubjectAt, kSubjectSize) || !TextEnds(bytes, kDateAt, kDateSize)) {
    why = "a header text runs past its field";
    return false;
  }
  out.attr = GetWord(bytes, kAttrAt);
  std::string_view text = bytes.substr(kMsgHeaderSize);
  size_t nul = text.find('\0');
  if (nul == std::string_view::npos) {
    why = "the text has no end (cut short?)";
    return false;
  }
  text = text.substr(0, nul);

  bool haveMsgid = false, haveOrigin = false;
  int textLines = 0;
  bool first = true;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t cr = text.find('\r', pos);
    if (cr == std::string_view::npos) break;  // a last line without its CR is not whole
    std::string_view line = text.substr(pos, cr - pos);
    pos = cr + 1;
    // Some software follows each CR with a LF; it is not part of the text.
    if (!line.empty() && line.front() == '\n') line.remove_prefix(1);
    if (first && StartsWith(line, "AREA:")) {
      first = false;
      continue;
    }
    first = false;
    if (!line.empty() && line.front() == '\x01') {
      line.remove_prefix(1);
      if (StartsWith(line, "MSGID: ")) {
        if (!ParseMsgid(line.substr(7), out)) {
          why = "its MSGID is not an address and a serial";
          return false;
        }
        haveMsgid = true;
      } else if (StartsWith(line, kTagKludge)) {
        out.boardTag = std::string(line.substr(std::strlen(kTagKludge)));
      }
      // Kludges do not count in textLines, so they may stand before, between or after the text
      // lines; unknown ones are passed over.
      continue;
    }
    // The author and the coded line come first, whatever they hold.
    if (textLines == 0) {
      out.author = std::string(line);
    } else if (textLines == 1) {
      out.line = std::string(line);
    } else if (StartsWith(line, kOriginStart)) {
      // Reached only from the third text line on, so an author or coded line that looks like an
      // origin does not count as one.
      haveOrigin = true;
    }
    ++textLines;
  }
  if (!haveMsgid) {
    why = "no MSGID";
    return false;
  }
  if (textLines < 2) {
    why = "no author and line";
    return false;
  }
  if (!haveOrigin) {
    why = "no origin line";
    return false;
  }
  return true;
}
