// Where a session's keys come from: the sysop's keyboard and the caller's
// link give their bytes the same way, as callbacks with a pointer of their
// own (a source that keeps state of its own, such as a test's, uses it).
#pragma once
#include <cstdint>

struct KeySource {
  void* user = nullptr;
  // A byte waits; never blocks.
  bool (*ready)(void* user) = nullptr;
  // The next byte, waited for.
  uint8_t (*read)(void* user) = nullptr;
  // Nothing waits, and nothing can come in until the input epoch moves
  // (platform/input_epoch.h).
  bool (*stillEmpty)(void* user) = nullptr;

  bool Ready() const { return ready(user); }
  uint8_t Read() const { return read(user); }
  bool StillEmpty() const { return stillEmpty(user); }
};

// The local keyboard (platform/keyboard.h).
KeySource KeyboardKeySource();
// The caller's link (kit/link/com.h).
KeySource LinkKeySource();
