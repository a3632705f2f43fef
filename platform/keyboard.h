// The sysop's keyboard. On a terminal, keys are decoded by the console view
// into PC key codes; when standard input is not a terminal, its bytes are the
// key codes themselves (00h then a scan code for an extended key), so scripts
// and tests can type. End of input means no more keys.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/input_epoch.h"

void KeyboardStart();
bool KeyboardKeyWaiting();  // never blocks
// True when KeyboardKeyWaiting() answered false and will go on doing so
// until the input epoch moves (input_epoch.h).
bool KeyboardStillEmpty();
uint8_t KeyboardReadByte();                 // waits for a byte
void KeyboardPush(std::string_view bytes);  // tests: keys as if typed
void KeyboardReset();                       // tests: no source, empty buffer

enum class KeyboardSource { None, Terminal, RawStdin };

// The sysop's keyboard: where keys come from, the bytes not yet handed out,
// and whether the last check found it empty. Standard input's flags are never changed (the
// open file is the host's): it is polled before each read.
struct KeyboardState {
  KeyboardSource source = KeyboardSource::None;
  std::string pending;
  size_t head = 0;
  // The sysop reacts to the screen, which is redrawn at waits, not to what
  // is sent to the caller: the answer goes stale only when new input can come.
  NothingNew foundEmpty{.staleOnOutput = false};
};
// The process's own (platform/this_process.cpp).
extern KeyboardState& ProcessKeyboard;
