// One wall line as an FTN echomail message in a *.msg file: the 190-byte
// message header, then the text, lines ended by CR, the whole ended by a NUL.
// The text carries the MSGID and CHRS kludges, the board's tag, the author
// line and the coded line exactly as the wall stores them, a tear line and
// the origin line.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "door/echo_settings.h"
#include "door/wall_store.h"

constexpr size_t kMsgHeaderSize = 190;

// Message attribute bits of the header.
namespace msgattr {
constexpr uint16_t kPrivate = 0x0001;
constexpr uint16_t kSent = 0x0008;
constexpr uint16_t kLocal = 0x0100;
}  // namespace msgattr

// What travels with one line.
struct EchoLineRec {
  std::string author;    // the author line as the writing board stored it
  CodedLine line;        // the coded line as stored
  std::string boardTag;  // the writing board's tag; empty when it gave none
  FtnAddress from;       // the address in the MSGID
  std::string msgid;     // address and serial, as the MSGID gave them
  uint16_t attr = 0;     // header attributes
};

// The header's date and time field: "DD Mon YY  HH:MM:SS".
std::string FtnDateTime(time_t when);

// A new message from this board: local, not yet sent, for the tosser to scan
// out. The serial makes the MSGID unique among this board's messages.
std::string FormatEchoMessage(std::string_view author, std::string_view coded, const EchoSettingsRec& settings,
                              uint32_t serial, time_t when);

// Reads a message's bytes. False, with the reason in why, for a message that
// is damaged or was not written by a wall: a short header, a header text with
// no end, no end of text, no MSGID, no author or coded line, no origin line.
bool ParseEchoMessage(std::string_view bytes, EchoLineRec& out, std::string& why);
