// What the output layer needs of the session layer above it: key input (which
// runs the session checks), the pause and the program run of the embedded
// codes, the status line and the node messages. The session installs these at
// start-up (InstallSessionHooks, kit/session/session_hooks.h); until then each
// one does the harmless thing: no key is pressed and nothing is checked, a read
// gets Enter (a line or a more prompt ends at once; a wait for some other key
// would go on waiting), a pause only waits, no program runs, nothing is
// redrawn or shown.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/wait.h"

struct OutputHooksRec {
  // The session checks, then whether a key waits (DoorKeyPressed).
  bool (*keyPressed)() = [] { return false; };
  // The next key, waited for (DoorReadKey); 0 and a second byte for an extended key.
  uint8_t (*readKey)() = [] { return uint8_t{13}; };
  // Puts a key back at the front of its queue (PutKeyBack).
  void (*putKeyBack)(uint8_t key) = [](uint8_t) {};
  // Whether a key could be waiting, asked without the session checks (DoorKeyMayBeWaiting).
  bool (*keyMayBeWaiting)() = [] { return false; };
  // No key is queued and none can have come in since the last check (NoKeyCanBeWaiting).
  bool (*noKeyCanBeWaiting)() = [] { return true; };
  // A pause with the session checks (DoorDelay).
  void (*delay)(uint16_t ms) = [](uint16_t ms) { PlatformDelayMs(ms); };
  // Runs a command line from the run-command code (DoorRunCommand).
  void (*runCommand)(std::string_view commandLine) = [](std::string_view) {};
  // Draws a status-line page (DoorStatusLine), after a whole screen comes back.
  void (*statusLine)(uint8_t page) = [](uint8_t) {};
  // The screen was cleared: messages from other nodes are shown (ShowNodeMessages).
  void (*screenCleared)() = [] {};
  // False while a sysop hotkey runs: what it writes reaches a plain caller as written.
  bool (*hotkeysEnabled)() = [] { return true; };
};
extern OutputHooksRec OutputHooks;
