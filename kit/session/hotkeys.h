// The kit's default sysop hotkeys (the table: kit/session/hotkey_table.h).
#pragma once
#include <string>

#include "kit/session/hotkey_table.h"
#include "kit/session/session.h"

// Starts the table afresh and enters the kit's default handlers.
void InstallDefaultHotkeys(HotkeyState& hotkeys);
// The same for the session this process runs.
void InstallDefaultHotkeys();

// The 51 characters that the line-noise key sends.
std::string LineNoise(HotkeyState& hotkeys);
