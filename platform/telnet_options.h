// The telnet options the door takes part in on a connection with no host in
// front: it offers to echo and to suppress go-ahead (which puts a telnet
// client in character mode, with no local echo) and answers every request
// of the client's so that no request goes unanswered and no answer loops.
#pragma once
#include <cstdint>
#include <string>

namespace telnetcode {
constexpr uint8_t kIac = 0xFF;
constexpr uint8_t kWill = 0xFB;
constexpr uint8_t kWont = 0xFC;
constexpr uint8_t kDo = 0xFD;
constexpr uint8_t kDont = 0xFE;
constexpr uint8_t kEcho = 1;
constexpr uint8_t kSuppressGoAhead = 3;
}  // namespace telnetcode

struct TelnetOptions {
  bool weEcho = false;   // we echo (the client does not)
  bool weSga = false;    // we send no go-ahead
  bool theySga = false;  // the client sends no go-ahead
  // Offers made and not yet answered: their answer needs no reply.
  bool askedEcho = false;
  bool askedSga = false;
  bool askedTheirSga = false;
};

// The door's offer at the start: WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO
// SUPPRESS-GO-AHEAD.
std::string TelnetOpening(TelnetOptions& s);
// A connection negotiated by the host in front: echo and no go-ahead are
// taken as agreed, and the door asks nothing.
TelnetOptions TelnetAgreed();
// The reply (possibly none) to the client's WILL, WONT, DO or DONT option.
std::string TelnetAnswer(TelnetOptions& s, uint8_t verb, uint8_t option);
