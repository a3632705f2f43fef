// The sysop's keyboard. On a terminal, keys are decoded by the console view
// into PC key codes; when standard input is not a terminal, its bytes are the
// key codes themselves (00h then a scan code for an extended key), so scripts
// and tests can type. End of input means no more keys.
#pragma once
#include <cstdint>
#include <string_view>

void KeyboardStart();
bool KeyboardKeyWaiting();  // never blocks
// True when KeyboardKeyWaiting() answered false and will go on doing so
// until the input epoch moves (input_epoch.h).
bool KeyboardStillEmpty();
uint8_t KeyboardReadByte();                 // waits for a byte
void KeyboardPush(std::string_view bytes);  // tests: keys as if typed
void KeyboardReset();                       // tests: no source, empty buffer
int KeyboardPollFd();                       // -1 when there is nothing to wait on
