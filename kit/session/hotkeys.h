// Sysop hotkeys: one handler per extended key code of the local keyboard.
#pragma once
#include <cstddef>
#include <random>
#include <string>

constexpr size_t kHotkeyCount = 151;
using HotkeyHandler = void (*)();

struct HotkeysRec {
  HotkeyHandler HotkeyTable[kHotkeyCount] = {};
  bool HotkeysEnabled = true;  // off while a hotkey runs
  // The line-noise key's random draws, seeded at its first use.
  std::minstd_rand noiseRandom;
  bool noiseSeeded = false;
};
extern HotkeysRec Hotkeys;

// Starts the record afresh and enters the kit's default handlers.
void InstallDefaultHotkeys();

// The 51 characters that the line-noise key sends.
std::string LineNoise();
