#include "platform/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/console_view.h"
#include "platform/input_epoch.h"
#include "platform/wait.h"

namespace {

enum class Source { None, Terminal, RawStdin };

// The sysop's keyboard: where keys come from, the bytes not yet handed out,
// and whether the last check found it empty. Standard input's flags are never changed (the
// open file is the host's): it is polled before each read.
struct KeyboardRec {
  Source source = Source::None;
  std::string pending;
  size_t head = 0;
  // The sysop reacts to the screen, which is redrawn at waits, not to what
  // is sent to the caller: the answer goes stale only when new input can come.
  NothingNewRec foundEmpty{.staleOnOutput = false};
};
KeyboardRec Keys;

void Pull() {
  if (Keys.foundEmpty.StillTrue()) return;
  const uint64_t epoch = InputEpochNow();
  bool emptied = false;
  if (Keys.source == Source::Terminal) {
    ConsoleViewReadKeys(Keys.pending);
    emptied = true;
  } else if (Keys.source == Source::RawStdin) {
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
        Keys.source = Source::None;  // end of input: no more keys
        break;
      }
      Keys.pending.append(buf, static_cast<size_t>(n));
      emptied = static_cast<size_t>(n) < sizeof buf;
      break;
    }
  }
  Keys.foundEmpty.Note(epoch, emptied);
  if (Keys.head > 4096 && Keys.head * 2 > Keys.pending.size()) {
    Keys.pending.erase(0, Keys.head);
    Keys.head = 0;
  }
}

}  // namespace

void KeyboardStart() {
  if (ConsoleViewActive()) {
    Keys.source = Source::Terminal;
  } else if (!isatty(STDIN_FILENO)) {
    Keys.source = Source::RawStdin;
  }
  Keys.foundEmpty = KeyboardRec{}.foundEmpty;
  PlatformSetKeyboardWatch(KeyboardWatch{nullptr, [](void*) { return KeyboardPollFd(); }});
}

bool KeyboardKeyWaiting() {
  if (Keys.head < Keys.pending.size()) return true;
  Pull();
  return Keys.head < Keys.pending.size();
}

bool KeyboardStillEmpty() {
  if (Keys.head < Keys.pending.size()) return false;
  return Keys.source == Source::None || Keys.foundEmpty.StillTrue();
}

uint8_t KeyboardReadByte() {
  while (!KeyboardKeyWaiting()) PlatformWaitForTick();
  return static_cast<uint8_t>(Keys.pending[Keys.head++]);
}

void KeyboardPush(std::string_view bytes) {
  Keys.pending.append(bytes);
  MarkMayHaveInput();
}

void KeyboardReset() { Keys = KeyboardRec{}; }

int KeyboardPollFd() {
  if (Keys.head < Keys.pending.size()) return -1;
  if (Keys.source == Source::Terminal) return ConsoleViewInputFd();
  if (Keys.source == Source::RawStdin) return STDIN_FILENO;
  return -1;
}
