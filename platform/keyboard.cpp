/*
 * Gathers key bytes from the console view or redirected standard input into one pending buffer,
 * which is consumed by advancing head. KeyboardStart picks the source; a check then looks at the
 * buffer first and asks the source only when no earlier empty answer still holds. Pushed bytes
 * queue behind those already waiting.
 */
#include "platform/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/console_view.h"
#include "platform/input_epoch.h"
#include "platform/wait.h"

namespace {

void Pull(KeyboardState& keys) {
  if (keys.foundEmpty.StillTrue()) return;
  // Taken before the source is asked, so that an epoch moving during the check leaves the note
  // stale.
  const uint64_t epoch = InputEpochNow();
  bool emptied = false;
  if (keys.source == KeyboardSource::Terminal) {
    ConsoleViewReadKeys(keys.pending);
    emptied = true;
  } else if (keys.source == KeyboardSource::RawStdin) {
    for (;;) {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      const int r = poll(&p, 1, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        emptied = r == 0;
        break;
      }
      char buf[256];
      const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        keys.source = KeyboardSource::None;  // end of input: no more keys
        break;
      }
      keys.pending.append(buf, static_cast<size_t>(n));
      // A read that fills all 256 bytes may have left more behind, so only a shorter one counts as
      // emptying the input.
      emptied = static_cast<size_t>(n) < sizeof buf;
      break;
    }
  }
  keys.foundEmpty.Note(epoch, emptied);
  // Consumed bytes are dropped only when they exceed both 4096 and half the buffer, which keeps
  // copying rare: head 5000 of 9000 is cut, 5000 of 12000 is not.
  if (keys.head > 4096 && keys.head * 2 > keys.pending.size()) {
    keys.pending.erase(0, keys.head);
    keys.head = 0;
  }
}

int PollFd(const KeyboardState& keys) {
  if (keys.head < keys.pending.size()) return -1;
  if (keys.source == KeyboardSource::Terminal) return ConsoleViewInputFd();
  if (keys.source == KeyboardSource::RawStdin) return STDIN_FILENO;
  return -1;
}

}  // namespace

void KeyboardStart() {
  if (ConsoleViewActive()) {
    ProcessKeyboard.source = KeyboardSource::Terminal;
  } else if (!isatty(STDIN_FILENO)) {
    ProcessKeyboard.source = KeyboardSource::RawStdin;
  }
  ProcessKeyboard.foundEmpty = KeyboardState{}.foundEmpty;
  PlatformSetKeyboardWatch(
      KeyboardWatch{&ProcessKeyboard, [](void* keys) { return PollFd(*static_cast<KeyboardState*>(keys)); }});
}

bool KeyboardKeyWaiting() {
  KeyboardState& keys = ProcessKeyboard;
  if (keys.head < keys.pending.size()) return true;
  Pull(keys);
  return keys.head < keys.pending.size();
}

bool KeyboardStillEmpty() {
  if (ProcessKeyboard.head < ProcessKeyboard.pending.size()) return false;
  return ProcessKeyboard.source == KeyboardSource::None || ProcessKeyboard.foundEmpty.StillTrue();
}

uint8_t KeyboardReadByte() {
  while (!KeyboardKeyWaiting()) PlatformWaitForTick();
  return static_cast<uint8_t>(ProcessKeyboard.pending[ProcessKeyboard.head++]);
}

void KeyboardPush(std::string_view bytes) {
  ProcessKeyboard.pending.append(bytes);
  // Notes of an empty check go stale here, so their holders look again and find the pushed bytes.
  MarkMayHaveInput();
}

void KeyboardReset() { ProcessKeyboard = KeyboardState{}; }
