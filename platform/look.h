// When the readers of the caller's link and of the sysop's keyboard ask the
// kernel again. A caller can react only to output already sent, and the sysop
// is looked at once a clock tick: a look that found nothing new stands until
// output has been sent, a tick has passed or a wait has ended. That keeps the
// key check the output channel makes before every character cheap.
#pragma once
#include <cstdint>

// Counts the moments at which every look goes stale.
struct LookRec {
  uint32_t count = 1;
  uint32_t tick = 0;         // the clock tick last seen
  uint32_t freshTick = ~0U;  // a quiet wait watched everything up to this tick
};
extern LookRec Look;
inline uint32_t LookCount() { return Look.count; }
// Output went out, a wait ended, a test typed a key.
inline void LookAgain() { ++Look.count; }
// The clock shows `tick`: a new one makes every look stale, unless a wait that
// watched the link and the keyboard found nothing up to it.
inline void LookAtTick(uint32_t tick) {
  if (tick == Look.tick) return;
  Look.tick = tick;
  if (Look.freshTick != tick) LookAgain();
}
inline void LookFreshAt(uint32_t tick) { Look.freshTick = tick; }

// A reader's note that a look found nothing new (no input waiting, a peer
// still there) at look count `at`: the answer stands until the count moves.
struct LookQuietRec {
  bool known = false;
  uint32_t at = 0;
  bool Holds() const { return known && LookCount() == at; }
  // stamp: the count taken before the look; quiet: what the look found.
  void Note(uint32_t stamp, bool quiet) {
    known = quiet;
    at = stamp;
  }
};
