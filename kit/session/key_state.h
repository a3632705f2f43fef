// The key queues and the time and idle counts of one session.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/input_epoch.h"

constexpr uint16_t kTicksPerMinute = 1092;
constexpr size_t kKeyQueueLimit = 250;

// The door's hooks, which it may replace after DoorInit.
using TimeLeftHook = void (*)(uint16_t minutesLeft);
using InactivityHook = bool (*)(uint16_t idleMinutes);

struct KeyInputState {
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
  NothingNew KeySourcesEmpty;
  // The last full DoorKeyPressed found no key, nothing waiting at either
  // source and nothing due, at this tick and input epoch: until either moves
  // (or the queues, the mode or the carrier change) a repeat of it would do
  // nothing, so the output channel's check after every piece stays cheap.
  struct EmptyCheck {
    bool valid = false;
    bool localMode = false;
    uint32_t tick = 0;
    uint64_t epoch = 0;
  } LastEmptyCheck;

  // A key waits in either queue.
  bool AnyKeyQueued() const { return !LocalKeyQueue.empty() || !RemoteKeyQueue.empty(); }
  // No key is queued and none can have come in since that check.
  bool NoKeyCanBeWaiting() const { return !AnyKeyQueued() && KeySourcesEmpty.StillTrue(); }
};
