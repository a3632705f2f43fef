#include "platform/telnet_options.h"

namespace {

std::string Command(uint8_t verb, uint8_t option) {
  return std::string{static_cast<char>(telnetcode::kIac), static_cast<char>(verb), static_cast<char>(option)};
}

// One option on our side (we echo, we suppress go-ahead): the client asks us
// to do it (DO) or to stop (DONT).
std::string OurSide(bool& enabled, bool& asked, bool want, uint8_t option) {
  const bool wasAsked = asked;
  asked = false;
  if (want == enabled) return "";  // no change: an answer to our offer, or a repeat
  enabled = want;
  // The client's answer to our offer needs no reply of ours.
  if (wasAsked) return "";
  return Command(want ? telnetcode::kWill : telnetcode::kWont, option);
}

}  // namespace

std::string TelnetOpening(TelnetOptions& s) {
  s.askedEcho = s.askedSga = s.askedTheirSga = true;
  return Command(telnetcode::kWill, telnetcode::kEcho) + Command(telnetcode::kWill, telnetcode::kSuppressGoAhead) +
         Command(telnetcode::kDo, telnetcode::kSuppressGoAhead);
}

TelnetOptions TelnetAgreed() {
  TelnetOptions s;
  s.weEcho = s.weSga = s.theySga = true;
  return s;
}

std::string TelnetAnswer(TelnetOptions& s, uint8_t verb, uint8_t option) {
  using namespace telnetcode;
  if (verb == kDo || verb == kDont) {
    const bool want = verb == kDo;
    if (option == kEcho) return OurSide(s.weEcho, s.askedEcho, want, option);
    if (option == kSuppressGoAhead) return OurSide(s.weSga, s.askedSga, want, option);
    // Nothing else is done on our side: refused, and a DONT is already so.
    return want ? Command(kWont, option) : "";
  }
  if (verb == kWill || verb == kWont) {
    const bool will = verb == kWill;
    if (option == kSuppressGoAhead) {
      const bool wasAsked = s.askedTheirSga;
      s.askedTheirSga = false;
      if (will == s.theySga) return "";
      s.theySga = will;
      return wasAsked ? "" : Command(will ? kDo : kDont, option);
    }
    // The client's other offers (terminal type, window size, line mode...)
    // are declined; a WONT is agreed to by saying nothing.
    return will ? Command(kDont, option) : "";
  }
  return "";
}
