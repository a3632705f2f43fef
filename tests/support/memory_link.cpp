#include "memory_link.h"

#include "harness_session.h"
#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "test_env.h"

MemoryLinkState MemoryLink;

namespace {
const ComDriver kMemoryDriver = [] {
  LinkDriver d = SilentLinkDriver();
  d.carrier = [](LinkHandle&) { return MemoryLink.carrier; };
  d.charReady = [](LinkHandle&) { return !MemoryLink.incoming.empty(); };
  d.readChar = [](LinkHandle&) {
    uint8_t c = static_cast<uint8_t>(MemoryLink.incoming[0]);
    MemoryLink.incoming.erase(0, 1);
    return c;
  };
  d.send = [](LinkHandle&, const char* data, size_t len) { MemoryLink.sent.append(data, len); };
  d.setDtr = [](LinkHandle&, bool raise) {
    MemoryLink.dtr = raise;
    if (!raise) MemoryLink.sentAtHangUp = MemoryLink.sent.size();
    if (!raise) MemoryLink.carrier = false;
  };
  // Tests put input in at any moment: always ask, unless waits jump, when
  // input comes only with a scheduled event (which moves the input epoch).
  d.inputStillEmpty = [](LinkHandle&) { return WaitsJump() && MemoryLink.incoming.empty(); };
  return d;
}();
}  // namespace

void UseMemoryLink() {
  MemoryLink = MemoryLinkState{};
  ComSetDriver(&kMemoryDriver);
  ThisHost().com.ComPort = 0;
  ThisHost().info.LocalMode = false;
  ComInit();
}

std::string TakeSent() {
  std::string s = MemoryLink.sent;
  MemoryLink.sent.clear();
  return s;
}
