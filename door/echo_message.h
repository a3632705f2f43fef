// One wall line as an FTN echomail message in a *.msg file: the 190-byte
// message header, then the text, lines ended by CR, the whole ended by a NUL.
// The wall's own form carries the MSGID and CHRS kludges, the board's tag,
// the author line and the coded line exactly as the wall stores them, a tear
// line and the origin line. The one-liner convention boards of other kinds
// share a data echo by is a message to IBBS1LINE, "InterBBS Oneliner", with
// the text lines "Author: ", "Source: " and one to ten "Oneliner: ".
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "door/echo_settings.h"
#include "door/wall_store.h"

constexpr size_t kMsgHeaderSize = 190;

// Message attribute bits of the header.
namespace msgattr {
constexpr uint16_t kPrivate = 0x0001;
constexpr uint16_t kSent = 0x0008;
constexpr uint16_t kLocal = 0x0100;
}  // namespace msgattr

// Which way a line came.
enum class EchoKind { QuipWall, Oneliner };

// The one-liners of one message taken; the rest are left out.
constexpr size_t kMaxOneliners = 10;

// What travels with one message.
struct EchoLine {
  EchoKind kind = EchoKind::QuipWall;
  std::string author;    // the author line as the writing board stored it; of a one-liner, the Author text
  CodedLine line;        // the coded line as stored
  std::string boardTag;  // the writing board's tag; empty when it gave none
  std::string source;    // a one-liner's Source text (its board)
  std::vector<std::string> oneliners;  // the first ten Oneliner texts, code page 437, codes and all
  FtnAddress from;                     // the address in the MSGID; all 0 when it names none
  std::string msgid;                   // the MSGID's whole text
  uint16_t attr = 0;                   // header attributes
};

// The header's date and time field: "DD Mon YY  HH:MM:SS".
std::string FtnDateTime(time_t when);

// A new message from this board: local, not yet sent, for the tosser to scan
// out, in the settings' format. The serial makes the MSGID unique among this
// board's messages.
std::string FormatEchoMessage(std::string_view author, std::string_view coded, const EchoSettings& settings,
                              uint32_t serial, time_t when);

enum class EchoRead {
  Line,           // a wall's message or a one-liner message: out holds it
  OtherSoftware,  // whole, but neither: other data of the echo
  CutShort,       // not whole yet: a tosser may still be writing it
  Damaged,        // whole, and not to be taken (why says why)
};

// Reads a message's bytes. A wall's message is one its tear line or
// kludges show QuipWall wrote, with a MSGID, the author and coded line
// first, and an origin line; a one-liner message is one to IBBS1LINE or
// titled "InterBBS Oneliner", with a MSGID, an Author line and at least one
// Oneliner line (keywords in any case, leading blanks ignored). The MSGID is
// kept whole whatever its form; out.msgid is filled for any whole message
// that has one.
EchoRead ReadEchoMessage(std::string_view bytes, EchoLine& out, std::string& why);
// The same, true for a Line alone.
bool ParseEchoMessage(std::string_view bytes, EchoLine& out, std::string& why);
