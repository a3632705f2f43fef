// A caller's link held in memory: what the kit sends is collected, what the
// test queues arrives as the caller's keys.
#pragma once
#include <cstddef>
#include <string>

struct MemoryLinkState {
  std::string sent;
  std::string incoming;
  bool carrier = true;
  bool dtr = true;
  // How much had been sent when DTR was last dropped.
  size_t sentAtHangUp = 0;
};
extern MemoryLinkState MemoryLink;

// Makes the session a remote one on the memory link (port 0, carrier up).
void UseMemoryLink();
// What the caller received since the last call.
std::string TakeSent();
