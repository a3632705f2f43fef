#include "memory_link.h"

#include "kit/link/com.h"
#include "kit/session/session_info.h"

MemoryLinkRec MemoryLink;

namespace {
const ComDriver kMemoryDriver = {
    [](LinkRec&, uint16_t) { return true; },
    [](LinkRec&) {},
    [](LinkRec&) { return MemoryLink.carrier; },
    [](LinkRec&) { return !MemoryLink.incoming.empty(); },
    [](LinkRec&) {
      uint8_t c = static_cast<uint8_t>(MemoryLink.incoming[0]);
      MemoryLink.incoming.erase(0, 1);
      return c;
    },
    [](LinkRec&, const char* data, size_t len) { MemoryLink.sent.append(data, len); },
    [](LinkRec&) {},
    [](LinkRec&) { return true; },
    [](LinkRec&) {},
    [](LinkRec&, bool) {},
    [](LinkRec&, bool raise) {
      MemoryLink.dtr = raise;
      if (!raise) MemoryLink.carrier = false;
    },
    [](LinkRec&) { return pollfd{-1, 0, 0}; },
    nullptr  // tests put input in at any moment: always ask,
};
}  // namespace

void UseMemoryLink() {
  MemoryLink = MemoryLinkRec{};
  ComSetDriver(&kMemoryDriver);
  ComPort = 0;
  SessionInfo.LocalMode = false;
  ComInit();
}

std::string TakeSent() {
  std::string s = MemoryLink.sent;
  MemoryLink.sent.clear();
  return s;
}
