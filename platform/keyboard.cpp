#include "platform/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/console_view.h"
#include "platform/look.h"
#include "platform/wait.h"

namespace {

enum class Source { None, Terminal, RawStdin };

// The sysop's keyboard: where keys come from, the bytes not yet handed out,
// and a look that found nothing. Standard input's flags are never changed (the
// open file is the host's): it is polled before each read.
struct KeyboardRec {
  Source source = Source::None;
  std::string pending;
  size_t head = 0;
  LookQuietRec quiet;
};
KeyboardRec Keys;

void Pull() {
  if (Keys.quiet.Holds()) return;
  const uint64_t stamp = LookStamp();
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
  Keys.quiet.Note(stamp, emptied);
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
  Keys.quiet = LookQuietRec{};
  Keys.quiet.followsOutput = false;
}

bool KeyboardKeyWaiting() {
  if (Keys.head < Keys.pending.size()) return true;
  Pull();
  return Keys.head < Keys.pending.size();
}

bool KeyboardQuietSinceLook() {
  if (Keys.head < Keys.pending.size()) return false;
  return Keys.source == Source::None || Keys.quiet.Holds();
}

uint8_t KeyboardReadByte() {
  while (!KeyboardKeyWaiting()) PlatformWaitForTick();
  return static_cast<uint8_t>(Keys.pending[Keys.head++]);
}

void KeyboardPush(std::string_view bytes) {
  Keys.pending.append(bytes);
  LookAgain();
}

void KeyboardReset() {
  Keys = KeyboardRec{};
  Keys.quiet.followsOutput = false;
}

int KeyboardPollFd() {
  if (Keys.head < Keys.pending.size()) return -1;
  if (Keys.source == Source::Terminal) return ConsoleViewInputFd();
  if (Keys.source == Source::RawStdin) return STDIN_FILENO;
  return -1;
}
