// Key input, time keeping, carrier and inactivity. There is no timer and no
// second thread: every check happens when the program polls for keys.
#pragma once
#include <cstdint>
#include <string>

#include "platform/input_epoch.h"

constexpr uint16_t kTicksPerMinute = 1092;
constexpr size_t kKeyQueueLimit = 250;

using TimeLeftHook = void (*)(uint16_t minutesLeft);
using InactivityHook = bool (*)(uint16_t idleMinutes);

// The key queues, the time and idle counts and the hooks of one session.
struct KeyInputRec {
  std::string LocalKeyQueue;
  std::string RemoteKeyQueue;
  bool LastKeyFromLocal = false;
  bool RemotePairPending = false;  // the second byte of a caller's extended key is next
  uint32_t LastTick = 0;
  uint16_t MinuteTicks = 0;
  uint16_t IdleTicks = 0;
  uint16_t IdleNotified = 0;
  bool MinutesFrozen = false;
  TimeLeftHook OnTimeLeft = nullptr;
  InactivityHook OnInactivity = nullptr;
  // The keyboard and the caller's link were both found empty; that stays true
  // until the input epoch moves (output sent, a tick, a wait: platform/input_epoch.h).
  NothingNewRec KeySourcesEmpty;
  // The last full DoorKeyPressed found no key, nothing waiting at either
  // source and nothing due, at this tick and input epoch: until either moves
  // (or the queues, the mode or the carrier change) a repeat of it would do
  // nothing, so the output channel's check after every piece stays cheap.
  struct EmptyCheckRec {
    bool valid = false;
    bool localMode = false;
    uint32_t tick = 0;
    uint64_t epoch = 0;
  } LastEmptyCheck;
};
extern KeyInputRec KeyInput;

bool DoorKeyPressed();
// A key waits in either queue.
inline bool AnyKeyQueued() { return !KeyInput.LocalKeyQueue.empty() || !KeyInput.RemoteKeyQueue.empty(); }
// No key is queued and none can have come in since that check.
inline bool NoKeyCanBeWaiting() { return !AnyKeyQueued() && KeyInput.KeySourcesEmpty.StillTrue(); }
// Whether DoorKeyPressed could find a key now, asked without the session
// checks: the key queues, the keyboard and the caller's link. It costs no
// system call while nothing can have come in since the last check.
bool AskKeySources();
inline bool DoorKeyMayBeWaiting() { return !NoKeyCanBeWaiting() && AskKeySources(); }
uint8_t DoorReadKey();
void DoorDelay(uint16_t ms);
// As DoorDelay, ended at once by a key that waits or comes meanwhile: true
// then, the key left queued.
bool DoorDelayUnlessKey(uint16_t ms);
// As `ticks` times DoorDelay(50) with a DoorKeyPressed after each, stopping
// after the first that finds a key, then (none found) `thenTicks` more with
// no look after them: says how many ticks passed and whether a look found a
// key. Ticks in which nothing can happen pass in one sleep.
struct KeyWaitResult {
  uint32_t ticks;
  bool pressed;
};
KeyWaitResult DoorDelayUntilKey(uint32_t ticks, uint32_t thenTicks = 0);
void DoorCheckSession();
void DoorAdjustTime(int16_t n);

// Puts a key back at the front of the queue it came from.
void PutKeyBack(uint8_t key);

// The default hooks that DoorInit installs.
void DefaultOnTimeLeft(uint16_t minutesLeft);
bool DefaultOnInactivity(uint16_t idleMinutes);

// Start values for a new session, hooks none (used by KitStartup and tests).
void ResetKeyInput();
