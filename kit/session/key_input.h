// Key input, time keeping, carrier and inactivity. There is no timer and no
// second thread: every check happens when the program polls for keys.
#pragma once
#include <cstdint>
#include <string>

#include "platform/input_epoch.h"

constexpr uint16_t kTicksPerMinute = 1092;
constexpr size_t kKeyQueueLimit = 250;

extern std::string LocalKeyQueue;
extern std::string RemoteKeyQueue;
extern bool LastKeyFromLocal;
extern bool RemotePairPending;
extern uint32_t LastTick;
extern uint16_t MinuteTicks;
extern uint16_t IdleTicks;
extern uint16_t IdleNotified;
extern bool MinutesFrozen;

using TimeLeftHook = void (*)(uint16_t minutesLeft);
using InactivityHook = bool (*)(uint16_t idleMinutes);
extern TimeLeftHook OnTimeLeft;
extern InactivityHook OnInactivity;

bool DoorKeyPressed();
// The keyboard and the caller's link were both found empty; that stays true
// until the input epoch moves (output sent, a tick, a wait: platform/input_epoch.h).
extern NothingNewRec KeySourcesEmpty;
// No key is queued and none can have come in since that check.
inline bool NoKeyCanBeWaiting() {
  return LocalKeyQueue.empty() && RemoteKeyQueue.empty() && KeySourcesEmpty.StillTrue();
}
// Whether DoorKeyPressed could find a key now, asked without the session
// checks: the key queues, the keyboard and the caller's link. It costs no
// system call while nothing can have come in since the last check.
bool AskKeySources();
inline bool DoorKeyMayBeWaiting() { return !NoKeyCanBeWaiting() && AskKeySources(); }
uint8_t DoorReadKey();
void DoorDelay(uint16_t ms);
void DoorCheckSession();
void DoorAdjustTime(int16_t n);

// Puts a key back at the front of the queue it came from.
void PutKeyBack(uint8_t key);

// The default hooks that DoorInit installs.
void DefaultOnTimeLeft(uint16_t minutesLeft);
bool DefaultOnInactivity(uint16_t idleMinutes);

// Start values for a new session (used by KitStartup and tests).
void ResetKeyInput();
