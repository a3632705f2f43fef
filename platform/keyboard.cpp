#include "platform/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/console_view.h"
#include "platform/input_epoch.h"
#include "platform/wait.h"

namespace {

void Pull() {
  if (ProcessKeyboard.foundEmpty.StillTrue()) return;
  const uint64_t epoch = InputEpochNow();
  bool emptied = false;
  if (ProcessKeyboard.source == KeyboardSource::Terminal) {
    ConsoleViewReadKeys(ProcessKeyboard.pending);
    emptied = true;
  } else if (ProcessKeyboard.source == KeyboardSource::RawStdin) {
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
        ProcessKeyboard.source = KeyboardSource::None;  // end of input: no more keys
        break;
      }
      ProcessKeyboard.pending.append(buf, static_cast<size_t>(n));
      emptied = static_cast<size_t>(n) < sizeof buf;
      break;
    }
  }
  ProcessKeyboard.foundEmpty.Note(epoch, emptied);
  if (ProcessKeyboard.head > 4096 && ProcessKeyboard.head * 2 > ProcessKeyboard.pending.size()) {
    ProcessKeyboard.pending.erase(0, ProcessKeyboard.head);
    ProcessKeyboard.head = 0;
  }
}

}  // namespace

void KeyboardStart() {
  if (ConsoleViewActive()) {
    ProcessKeyboard.source = KeyboardSource::Terminal;
  } else if (!isatty(STDIN_FILENO)) {
    ProcessKeyboard.source = KeyboardSource::RawStdin;
  }
  ProcessKeyboard.foundEmpty = KeyboardRec{}.foundEmpty;
  PlatformSetKeyboardWatch(KeyboardWatch{nullptr, [](void*) { return KeyboardPollFd(); }});
}

bool KeyboardKeyWaiting() {
  if (ProcessKeyboard.head < ProcessKeyboard.pending.size()) return true;
  Pull();
  return ProcessKeyboard.head < ProcessKeyboard.pending.size();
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
  MarkMayHaveInput();
}

void KeyboardReset() { ProcessKeyboard = KeyboardRec{}; }

int KeyboardPollFd() {
  if (ProcessKeyboard.head < ProcessKeyboard.pending.size()) return -1;
  if (ProcessKeyboard.source == KeyboardSource::Terminal) return ConsoleViewInputFd();
  if (ProcessKeyboard.source == KeyboardSource::RawStdin) return STDIN_FILENO;
  return -1;
}
