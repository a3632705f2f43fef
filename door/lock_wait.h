// How the door waits for a lock another process holds (the wall's, the
// MSGID serials'): between tries a clock tick passes in the session's own
// wait, where a termination signal or a lost carrier ends the session through
// the exit handler as in every other wait; without a session (the sysop's
// wall commands) the plain wait gives up once a termination signal came.
#pragma once
#include <cstdint>

#include "platform/file_lock.h"

struct DoorLockWait {
  // Runs once when the wait has lasted noticeMs (0: never), say to tell the
  // caller why nothing happens.
  uint32_t noticeMs = 0;
  void (*notice)() = nullptr;
  // The wait gives up after limitMs (0: it waits as long as it takes).
  uint32_t limitMs = 0;

  // Filled in while it waits.
  bool started = false;
  uint32_t startTick = 0;
  bool noticed = false;
  bool gaveUp = false;  // the limit passed: the lock call gave ETIMEDOUT

  LockWaiter Waiter();
};

// A wait with no notice and no limit, for a lock that is held only for a
// moment.
LockWaiter DoorLockWaiter();
