#include "kit/session/key_source.h"

#include "kit/link/com.h"
#include "platform/keyboard.h"

namespace {

// Both are the process's own devices: their callbacks need no pointer.
constexpr KeySource kKeyboard{nullptr, [](void*) { return KeyboardKeyWaiting(); },
                              [](void*) { return KeyboardReadByte(); }, [](void*) { return KeyboardStillEmpty(); }};
constexpr KeySource kLink{nullptr, [](void*) { return ComCharReady(); }, [](void*) { return ComReadChar(); },
                          [](void*) { return ComInputStillEmpty(); }};

}  // namespace

KeySource KeyboardKeySource() { return kKeyboard; }
KeySource LinkKeySource() { return kLink; }
