#include "door/echo_message.h"

#include <strings.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/utf8_cp437.h"

namespace {

// Header layout: four NUL-ended texts of fixed room, then 16-bit
// little-endian numbers.
constexpr size_t kFromAt = 0, kFromSize = 36;         // fromUserName
constexpr size_t kToAt = 36, kToSize = 36;            // toUserName
constexpr size_t kSubjectAt = 72, kSubjectSize = 72;  // subject
constexpr size_t kDateAt = 144, kDateSize = 20;       // DateTime
constexpr size_t kOrigNodeAt = 168;                   // origNode
constexpr size_t kOrigNetAt = 172;                    // origNet
constexpr size_t kAttrAt = 186;                       // Attribute

constexpr const char* kTagKludge = "QUIPTAG: ";
constexpr const char* kLineKludge = "QUIPLINE: ";
constexpr const char* kOnelinerTo = "IBBS1LINE";
constexpr const char* kOnelinerSubject = "InterBBS Oneliner";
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

bool StartsWithAnyCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

bool SameAnyCase(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithAnyCase(a, b); }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A MSGID names where it came from and a serial, "origaddr serialno"; the
// first is written many ways ("2:250/1", "2:250/1@fidonet", "fidonet#2:250/1",
// "1512.fsx_dat@21:1/176"), so the message is known by the whole text. The
// address, when one is found in it, tells this board's own messages.
constexpr size_t kMaxMsgid = 120;

bool ParseMsgid(std::string_view value, EchoLine& out, std::string& why) {
  value = TrimBlanks(value);
  for (char c : value)
    if (static_cast<uint8_t>(c) < 0x20) {
      why = "a control byte in its MSGID";
      return false;
    }
  if (value.size() > kMaxMsgid) {
    why = "its MSGID is longer than " + std::to_string(kMaxMsgid) + " characters";
    return false;
  }
  const size_t gap = value.find_last_of(" \t");
  const std::string_view serial = gap == std::string_view::npos ? value : value.substr(gap + 1);
  bool serialOk = gap != std::string_view::npos && !serial.empty() && serial.size() <= 8;
  for (char c : serial)
    if (!std::isxdigit(static_cast<unsigned char>(c))) serialOk = false;
  if (!serialOk) {
    why = "its MSGID does not end in a serial";
    return false;
  }
  const std::string_view origin = TrimBlanks(value.substr(0, gap));
  out.from = FtnAddress{};
  for (std::string_view candidate : {origin, origin.substr(origin.find('#') + 1), origin.substr(origin.find('@') + 1)})
    if (ParseFtnAddress(candidate, out.from)) break;
  out.msgid = std::string(value);
  return true;
}

// The header of a message: From, To and Subject.
void PutHeader(std::string& header, std::string_view from, std::string_view to, std::string_view subject,
               const EchoSettings& settings, time_t when) {
  PutText(header, kFromAt, kFromSize, from);
  PutText(header, kToAt, kToSize, to);
  PutText(header, kSubjectAt, kSubjectSize, subject);
  PutText(header, kDateAt, kDateSize, FtnDateTime(when));
  PutWord(header, kOrigNodeAt, settings.address.node);
  PutWord(header, kOrigNetAt, settings.address.net);
  PutWord(header, kAttrAt, msgattr::kLocal);
}

std::string HeaderText(std::string_view bytes, size_t at, size_t room) {
  std::string_view field = bytes.substr(at, room);
  return std::string(field.substr(0, field.find('\0')));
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

std::string FormatEchoMessage(std::string_view author, std::string_view coded, const EchoSettings& settings,
                              uint32_t serial, time_t when) {
  // The line's characters, for a reader's message list and the one-liner.
  std::string plain;
  for (size_t i = 1; i < coded.size(); i += 2) plain += coded[i];
  const std::string_view name = AuthorName(author);
  const bool oneliner = settings.format != EchoFormat::QuipWall;
  std::string header(kMsgHeaderSize, '\0');
  if (oneliner)
    PutHeader(header, name, kOnelinerTo, kOnelinerSubject, settings, when);
  else
    PutHeader(header, name, "All", plain, settings, when);

  const std::string address = FtnAddressText(settings.address);
  char id[16];
  std::snprintf(id, sizeof id, "%08x", serial);
  std::string text;
  text += "\x01MSGID: " + address + " " + id + "\r";
  text +=
      "\x01"
      "CHRS: CP437 2\r";
  if (settings.format != EchoFormat::Oneliner) text += "\x01" + std::string(kTagKludge) + settings.boardTag + "\r";
  if (oneliner) {
    // Both at once: the wall's coded line rides in a kludge, which the
    // one-liner clients do not show, so a wall reads the colours and every
    // other board the plain line, from the one message.
    if (settings.format == EchoFormat::Both) text += "\x01" + std::string(kLineKludge) + std::string(coded) + "\r";
    text += "Author: " + std::string(name) + "\r";
    text += "Source: " + settings.boardName + "\r";
    text += "Oneliner: " + plain + "\r";
  } else {
    text += std::string(author) + "\r";
    text += std::string(coded) + "\r";
  }
  text += std::string(kTearLine) + "\r";
  text += kOriginStart + settings.origin + " (" + address + ")\r";
  return header + text + '\0';
}

EchoRead ReadEchoMessage(std::string_view bytes, EchoLine& out, std::string& why) {
  out = EchoLine{};
  if (bytes.size() < kMsgHeaderSize) {
    why = "shorter than a message header";
    return EchoRead::CutShort;
  }
  if (!TextEnds(bytes, kFromAt, kFromSize) || !TextEnds(bytes, kToAt, kToSize) ||
      !TextEnds(bytes, kSubjectAt, kSubjectSize) || !TextEnds(bytes, kDateAt, kDateSize)) {
    why = "a header text runs past its field";
    return EchoRead::Damaged;
  }
  out.attr = GetWord(bytes, kAttrAt);
  std::string_view text = bytes.substr(kMsgHeaderSize);
  size_t nul = text.find('\0');
  if (nul == std::string_view::npos) {
    why = "the text has no end (cut short?)";
    return EchoRead::CutShort;
  }
  text = text.substr(0, nul);
  const bool toOneliners = SameAnyCase(TrimBlanks(HeaderText(bytes, kToAt, kToSize)), kOnelinerTo) ||
                           SameAnyCase(TrimBlanks(HeaderText(bytes, kSubjectAt, kSubjectSize)), kOnelinerSubject);

  std::string msgidFault;
  bool haveMsgid = false, haveOrigin = false, quipTear = false, quipTag = false, haveCodedKludge = false;
  bool haveAuthor = false, haveSource = false, utf8 = false, pastOrigin = false;
  std::string codedKludge, onelinerAuthor;
  size_t onelinerCount = 0;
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
        // The first one counts.
        if (!haveMsgid && msgidFault.empty()) haveMsgid = ParseMsgid(line.substr(7), out, msgidFault);
      } else if (StartsWith(line, kTagKludge)) {
        out.boardTag = std::string(line.substr(std::strlen(kTagKludge)));
        quipTag = true;
      } else if (StartsWith(line, kLineKludge)) {
        codedKludge = std::string(line.substr(std::strlen(kLineKludge)));
        haveCodedKludge = true;
      } else if (StartsWith(line, "CHRS: ")) {
        utf8 = StartsWithAnyCase(TrimBlanks(line.substr(6)), "UTF-8");
      }
      continue;
    }
    if (StartsWith(line, kOriginStart)) {
      haveOrigin = true;
      pastOrigin = true;
    }
    // The wall's author and coded line come first, whatever they hold.
    if (textLines == 0) {
      out.author = std::string(line);
    } else if (textLines == 1) {
      out.line = std::string(line);
    } else if (line == kTearLine) {
      quipTear = true;
    }
    ++textLines;
    if (pastOrigin) continue;
    const std::string_view field = TrimBlanks(line);
    auto value = [&field](size_t keyword) { return std::string(TrimBlanks(field.substr(keyword))); };
    if (StartsWithAnyCase(field, "Author:")) {
      if (!haveAuthor) onelinerAuthor = value(7);
      haveAuthor = true;
    } else if (StartsWithAnyCase(field, "Source:")) {
      if (!haveSource) out.source = value(7);
      haveSource = true;
    } else if (StartsWithAnyCase(field, "Oneliner:")) {
      ++onelinerCount;
      if (out.oneliners.size() < kMaxOneliners) out.oneliners.push_back(value(9));
    }
  }

  // Which software wrote it. Another program's data in the echo (a robot's
  // report, last callers) is no fault of its own and is passed by quietly.
  const bool wallMessage = quipTag || quipTear;
  if (!toOneliners && !wallMessage) return EchoRead::OtherSoftware;
  if (!msgidFault.empty()) {
    why = msgidFault;
    return EchoRead::Damaged;
  }
  if (!haveMsgid) {
    why = "no MSGID";
    return EchoRead::Damaged;
  }
  if (toOneliners && haveCodedKludge) {
    // The wall's line in the one-liner's message: the wall's form is read.
    out.author = onelinerAuthor;
    out.line = codedKludge;
    out.oneliners.clear();
    out.source.clear();
    if (out.author.empty()) {
      why = "no Author line";
      return EchoRead::Damaged;
    }
  } else if (toOneliners) {
    out.kind = EchoKind::Oneliner;
    out.author = onelinerAuthor;
    out.line.clear();
    if (utf8) {
      out.author = HostTextToCp437(out.author);
      out.source = HostTextToCp437(out.source);
      for (std::string& l : out.oneliners) l = HostTextToCp437(l);
    }
    if (!haveAuthor || out.author.empty()) {
      why = "no Author line";
      return EchoRead::Damaged;
    }
    if (onelinerCount == 0) {
      why = "no Oneliner line";
      return EchoRead::Damaged;
    }
    return EchoRead::Line;
  } else if (textLines < 2) {
    why = "no author and line";
    return EchoRead::Damaged;
  }
  if (!haveOrigin) {
    why = "no origin line";
    return EchoRead::Damaged;
  }
  return EchoRead::Line;
}

bool ParseEchoMessage(std::string_view bytes, EchoLine& out, std::string& why) {
  return ReadEchoMessage(bytes, out, why) == EchoRead::Line;
}
