// What the output layer needs of the session layer above it: key input (which
// runs the session checks), the pause and the program run of the embedded
// codes, the status line and the node messages. The session gives them as
// callbacks that carry its own pointer (GiveSessionServices); until it does,
// and after it takes them back, each one does the harmless thing: no key is
// pressed and nothing is checked, a read gets Enter (a line or a more prompt
// ends at once; a wait for some other key would go on waiting), a pause only
// waits, no program runs, nothing is redrawn or shown.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/wait.h"

// A key as the door's key input gives it: a byte, or 0 and then the scan
// code of an extended key (an arrow, a function key), taken as one.
struct WholeKey {
  uint8_t code = 0;       // the key's byte, or an extended key's scan code
  bool extended = false;  // came as 0 and its scan code
};

struct SessionServices {
  // Handed back to every callback: the session that gave them.
  void* user = nullptr;

  // The session checks, then whether a key waits (DoorKeyPressed).
  bool (*keyPressed)(void* user) = [](void*) { return false; };
  // The next key, waited for (DoorReadKey); 0 and a second byte for an extended key.
  uint8_t (*readKey)(void* user) = [](void*) { return uint8_t{13}; };
  // Puts a key back at the front of its queue (PutKeyBack).
  void (*putKeyBack)(void* user, uint8_t key) = [](void*, uint8_t) {};
  // Whether a key could be waiting, asked without the session checks (DoorKeyMayBeWaiting).
  bool (*keyMayBeWaiting)(void* user) = [](void*) { return false; };
  // No key is queued and none can have come in since the last check (NoKeyCanBeWaiting).
  bool (*noKeyCanBeWaiting)(void* user) = [](void*) { return true; };
  // A pause with the session checks (DoorDelay).
  void (*delay)(void* user, uint16_t ms) = [](void*, uint16_t ms) { PlatformDelayMs(ms); };
  // Runs a command line from the run-command code (DoorRunCommand).
  void (*runCommand)(void* user, std::string_view commandLine) = [](void*, std::string_view) {};
  // Draws a status-line page again even when it is the one shown, after a
  // whole screen comes back.
  void (*redrawStatusPage)(void* user, uint8_t page) = [](void*, uint8_t) {};
  // The screen was cleared: messages from other nodes are shown (ShowNodeMessages).
  void (*screenCleared)(void* user) = [](void*) {};
  // False while a sysop hotkey runs: what it writes reaches a plain caller as written.
  bool (*hotkeysEnabled)(void* user) = [](void*) { return true; };

  bool KeyPressed() const { return keyPressed(user); }
  uint8_t ReadKey() const { return readKey(user); }
  // The next key with the second byte of an extended one.
  WholeKey ReadWholeKey() const {
    const uint8_t first = ReadKey();
    if (first != 0) return {first, false};
    return {ReadKey(), true};
  }
  void PutKeyBack(uint8_t key) const { putKeyBack(user, key); }
  bool KeyMayBeWaiting() const { return keyMayBeWaiting(user); }
  bool NoKeyCanBeWaiting() const { return noKeyCanBeWaiting(user); }
  void Delay(uint16_t ms) const { delay(user, ms); }
  void RunCommand(std::string_view commandLine) const { runCommand(user, commandLine); }
  void RedrawStatusPage(uint8_t page) const { redrawStatusPage(user, page); }
  void ScreenCleared() const { screenCleared(user); }
  bool HotkeysEnabled() const { return hotkeysEnabled(user); }
};

// The harmless services, in place until a session gives its own.
inline constexpr SessionServices kNoSessionServices{};

// The services of the session this process runs, above the output layer, or
// the harmless ones (kept in the pipeline object, KitOutput.session).
const SessionServices& SessionAbove();
// The session gives its services (they must outlive their use); nullptr
// takes them back.
void GiveSessionServices(const SessionServices* services);
