/*
 * Supplies the pause that a lock call runs between its tries. Pause keeps its timing in the
 * DoorLockWait behind the user pointer, so that object must outlive the wait, and as nothing here
 * resets its flags it serves one wait. DoorLockWaiter needs no such state and picks its pause
 * once, when called.
 */
#include "door/lock_wait.h"

#include <cerrno>

#include "kit/link/session_info.h"
#include "kit/session/key_input.h"
#include "platform/clock.h"

namespace {

// One clock tick of the session's wait: its checks (the carrier, the time
// left, the sysop's keys) and its signals run as in any DoorDelay.
constexpr uint16_t kPauseMs = 55;

bool InSession() { return ThisHost().info.KitStarted && !ThisHost().info.Ending; }

// A count below the start means midnight passed, so a day's ticks are added.
uint32_t TicksBetween(uint32_t from, uint32_t to) { return to >= from ? to - from : to + kTicksPerDay - from; }

// At 18.2 ticks a second, 91 ticks give 5000 ms; the product needs 64 bits beyond 429496 ticks.
uint32_t MsOfTicks(uint32_t ticks) { return static_cast<uint32_t>(static_cast<uint64_t>(ticks) * 10000 / 182); }

int Pause(void* user) {
  auto& wait = *static_cast<DoorLockWait*>(user);
  const uint32_t now = TickCount();
  if (!wait.started) {
    wait.started = true;
    wait.startTick = now;
  }
  const uint32_t waited = MsOfTicks(TicksBetween(wait.startTick, now));
  // Tested before the notice, so a wait already past both limits ends without it.
  if (wait.limitMs != 0 && waited >= wait.limitMs) {
    wait.gaveUp = true;
    return ETIMEDOUT;
  }
  if (wait.notice && !wait.noticed && waited >= wait.noticeMs) {
    wait.noticed = true;
    wait.notice();
  }
  if (!InSession()) {
    const LockWaiter plain = PlainLockWaiter();
    return plain.pause(plain.user);
  }
  DoorDelay(kPauseMs);
  return 0;
}

int SessionPause(void*) {
  DoorDelay(kPauseMs);
  return 0;
}

}  // namespace

LockWaiter DoorLockWait::Waiter() { return LockWaiter{Pause, this}; }

LockWaiter DoorLockWaiter() { return InSession() ? LockWaiter{SessionPause, nullptr} : PlainLockWaiter(); }
