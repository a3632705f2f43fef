// Sysop hotkeys: one handler per extended key code of the local keyboard.
#pragma once
#include <cstddef>
#include <string>

constexpr size_t kHotkeyCount = 151;
using HotkeyHandler = void (*)();

extern HotkeyHandler HotkeyTable[kHotkeyCount];
extern bool HotkeysEnabled;

// Empties the table and enters the kit's default handlers.
void InstallDefaultHotkeys();

// The 51 characters that the line-noise key sends.
std::string LineNoise();
