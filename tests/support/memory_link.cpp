#include "memory_link.h"

#include "kit/link/com.h"
#include "kit/session/session_info.h"

MemoryLinkRec MemoryLink;

namespace {
const ComDriver kMemoryDriver = {
    [](uint16_t) { return true; },
    [] {},
    [] { return MemoryLink.carrier; },
    [] { return !MemoryLink.incoming.empty(); },
    [] {
      uint8_t c = static_cast<uint8_t>(MemoryLink.incoming[0]);
      MemoryLink.incoming.erase(0, 1);
      return c;
    },
    [](const char* data, size_t len) { MemoryLink.sent.append(data, len); },
    [] {},
    [] { return true; },
    [] {},
    [](bool) {},
    [](bool raise) {
      MemoryLink.dtr = raise;
      if (!raise) MemoryLink.carrier = false;
    },
    [] { return -1; },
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
