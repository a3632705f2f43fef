// The sysop's hotkeys: one handler per extended key code of the local
// keyboard (kit/session/key_codes.h), none for most.
#pragma once
#include <cstddef>
#include <random>

#include "kit/session/key_codes.h"

struct Session;

constexpr size_t kHotkeyCount = 151;
using HotkeyHandler = void (*)(Session& session);

struct HotkeyState {
  HotkeyHandler HotkeyTable[kHotkeyCount] = {};  // by key code
  bool HotkeysEnabled = true;                    // off while a hotkey runs
  // The line-noise key's random draws, seeded at its first use.
  std::minstd_rand noiseRandom;
  bool noiseSeeded = false;
};
