// Key input, time keeping, carrier and inactivity. There is no timer and no
// second thread: every check happens when the program polls for keys.
#pragma once
#include <cstdint>
#include <string>

#include "platform/look.h"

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
// The keyboard and the caller's link were both found empty; that holds until
// the look count moves (output sent, a tick, a wait: platform/look.h).
extern LookQuietRec InputQuiet;
// No key is queued and none can have come in since that look.
inline bool KeysQuietNow() { return LocalKeyQueue.empty() && RemoteKeyQueue.empty() && InputQuiet.Holds(); }
// Whether DoorKeyPressed could find a key now, asked without the session
// checks: the key queues, the keyboard and the caller's link. It costs no
// system call while nothing has come in since the last look.
bool DoorKeyMayBeWaitingLook();
inline bool DoorKeyMayBeWaiting() { return !KeysQuietNow() && DoorKeyMayBeWaitingLook(); }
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
