// When the readers of the caller's link and of the sysop's keyboard ask the
// kernel again. A caller can react only to output already sent, and the sysop
// is looked at once a clock tick: a look that found nothing new stands until
// output has been sent, a tick has passed or a wait has ended. That keeps the
// key check the output channel makes before every character cheap.
#pragma once
#include <cstdint>

// Counts the moments at which looks go stale: `count` for every reader,
// `sent` for the caller's link only (the sysop follows the screen, which is
// redrawn at waits).
struct LookRec {
  uint32_t count = 1;
  uint32_t sent = 1;
  uint32_t tick = 0;         // the clock tick last seen
  uint32_t freshTick = ~0U;  // a quiet wait watched everything up to this tick
};
extern LookRec Look;
// Both counts in one value: what a look notes before it asks.
inline uint64_t LookStamp() { return (uint64_t{Look.count} << 32) | Look.sent; }
// A wait ended, a test typed a key, anything may have come.
inline void LookAgain() { ++Look.count; }
// Output went out to the caller, who may react to it.
inline void LookAfterOutput() { ++Look.sent; }
// The clock shows `tick`: a new one makes every look stale, unless a wait that
// watched the link and the keyboard found nothing up to it.
inline void LookAtTick(uint32_t tick) {
  if (tick == Look.tick) return;
  Look.tick = tick;
  if (Look.freshTick != tick) LookAgain();
}
inline void LookFreshAt(uint32_t tick) { Look.freshTick = tick; }

// A reader's note that a look found nothing new (no input waiting, a peer
// still there) at look stamp `at`: the answer stands until the stamp moves
// (only its `count` half for a reader that does not follow the output).
struct LookQuietRec {
  bool known = false;
  bool followsOutput = true;
  uint64_t at = 0;
  bool Holds() const { return known && (followsOutput ? LookStamp() == at : (LookStamp() >> 32) == (at >> 32)); }
  // stamp: LookStamp() taken before the look; quiet: what the look found.
  void Note(uint64_t stamp, bool quiet) {
    known = quiet;
    at = stamp;
  }
};
