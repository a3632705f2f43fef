// Key input, time keeping, carrier and inactivity. There is no timer and no
// second thread: every check happens when the program polls for keys.
// The session's functions take it; the Door* functions of the door-program
// interface work on ThisSession().
#pragma once
#include <cstdint>
#include <string>

#include "kit/session/key_state.h"
#include "kit/session/session.h"

// The session checks, then one key from each source, the keyboard and the
// link (DoorKeyPressed).
bool KeyPressed(Session& session);
// Whether KeyPressed could find a key now, asked without the session
// checks: the key queues, the keyboard and the caller's link. It costs no
// system call while nothing can have come in since the last check.
bool AskKeySources(Session& session);
inline bool KeyMayBeWaiting(Session& session) { return !session.keys.NoKeyCanBeWaiting() && AskKeySources(session); }
uint8_t ReadKey(Session& session);
void Delay(Session& session, uint16_t ms);
// As Delay, ended at once by a key that waits or comes meanwhile: true
// then, the key left queued.
bool DelayUnlessKey(Session& session, uint16_t ms);
// As `ticks` times Delay(50) with a KeyPressed after each, stopping after
// the first that finds a key, then (none found) `thenTicks` more with no
// look after them: says how many ticks passed and whether a look found a
// key. Ticks in which nothing can happen pass in one sleep.
struct KeyWaitResult {
  uint32_t ticks;
  bool pressed;
};
KeyWaitResult DelayUntilKey(Session& session, uint32_t ticks, uint32_t thenTicks = 0);
void CheckSession(Session& session);
void AdjustTime(Session& session, int16_t n);
// Puts a key back at the front of the queue it came from.
void PutKeyBack(KeyInputState& keys, uint8_t key);

// The same for the door program, on the session this process runs.
bool DoorKeyPressed();
// A key waits in either queue.
bool AnyKeyQueued();
// No key is queued and none can have come in since that check.
bool NoKeyCanBeWaiting();
bool DoorKeyMayBeWaiting();
uint8_t DoorReadKey();
void DoorDelay(uint16_t ms);
bool DoorDelayUnlessKey(uint16_t ms);
KeyWaitResult DoorDelayUntilKey(uint32_t ticks, uint32_t thenTicks = 0);
void DoorCheckSession();
void DoorAdjustTime(int16_t n);
void PutKeyBack(uint8_t key);

// The door's default time-left and inactivity hooks, set by DoorInit.
void DefaultOnTimeLeft(uint16_t minutesLeft);
bool DefaultOnInactivity(uint16_t idleMinutes);

// Start values for a new session, hooks none (used by KitStartup and tests).
void ResetKeyInput();
