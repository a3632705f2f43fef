// When an "input empty" answer goes stale. The readers of the caller's link
// and of the sysop's keyboard ask the kernel only when something new could
// have come: a caller can react only to output already sent, and the sysop is
// read once a clock tick. So a check that found nothing stays true until
// output has been sent, a tick has passed or a wait has ended. That keeps the
// key check the output channel makes before every character cheap.
#pragma once
#include <cstdint>

// Counts the moments at which such answers go stale: `mayHaveInput` for every
// reader, `outputSent` for the caller's link only (the sysop follows the
// screen, which is redrawn at waits).
struct InputEpochCounts {
  uint32_t mayHaveInput = 1;
  uint32_t outputSent = 1;
  uint32_t tick = 0;                  // the clock tick last seen
  uint32_t watchedThroughTick = ~0U;  // an idle wait watched everything up to this tick
};
// The process's own (platform/this_process.cpp).
extern InputEpochCounts& InputEpoch;
// Both counts in one value: what a reader notes before it asks the kernel.
inline uint64_t InputEpochNow() { return (uint64_t{InputEpoch.mayHaveInput} << 32) | InputEpoch.outputSent; }
// A wait ended, a test typed a key: anything may have come.
inline void MarkMayHaveInput() { ++InputEpoch.mayHaveInput; }
// Output went out to the caller, who may react to it.
inline void MarkOutputSent() { ++InputEpoch.outputSent; }
// The clock shows `tick`: a new one makes every answer stale, unless a wait
// that watched the link and the keyboard found nothing up to it.
inline void MarkClockTick(uint32_t tick) {
  if (tick == InputEpoch.tick) return;
  InputEpoch.tick = tick;
  if (InputEpoch.watchedThroughTick != tick) MarkMayHaveInput();
}
inline void MarkWatchedThroughTick(uint32_t tick) { InputEpoch.watchedThroughTick = tick; }

// A reader's note that a check found nothing new (no input waiting, a peer
// still there) at input epoch `epoch`: it stays true until the epoch moves
// (only its `mayHaveInput` half for a reader that is not stale on output).
struct NothingNew {
  bool nothingNew = false;
  bool staleOnOutput = true;
  uint64_t epoch = 0;
  bool StillTrue() const {
    return nothingNew && (staleOnOutput ? InputEpochNow() == epoch : (InputEpochNow() >> 32) == (epoch >> 32));
  }
  // at: InputEpochNow() taken before the check.
  void Note(uint64_t at, bool foundNothing) {
    nothingNew = foundNothing;
    epoch = at;
  }
};
