#include "platform/keyboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/console_view.h"
#include "platform/input_news.h"
#include "platform/wait.h"

namespace {

enum class Source { None, Terminal, RawStdin };
Source source = Source::None;
std::string pending;  // bytes not yet handed out
size_t head = 0;
// Standard input's news (input_news.h), and a look that emptied it.
NewsKind news = NewsKind::None;
NewsQuietRec quiet;

void Pull() {
  if (quiet.Holds()) return;
  const uint32_t stamp = NewsCount();
  bool emptied = false;
  if (source == Source::Terminal) {
    ConsoleViewReadKeys(pending);
    emptied = true;
  } else if (source == Source::RawStdin) {
    char buf[256];
    for (;;) {
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n > 0) {
        pending.append(buf, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < sizeof buf) {
          emptied = true;
          break;
        }
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) emptied = true;
      if (n == 0 || (errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) source = Source::None;
      break;
    }
  }
  quiet.Note(stamp, emptied && news != NewsKind::None);
  if (head > 4096 && head * 2 > pending.size()) {
    pending.erase(0, head);
    head = 0;
  }
}

}  // namespace

void KeyboardStart() {
  if (ConsoleViewActive()) {
    source = Source::Terminal;
  } else if (!isatty(STDIN_FILENO)) {
    int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags != -1 && fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK) == 0) source = Source::RawStdin;
  }
  news = source == Source::None ? NewsKind::None : NewsWatch(STDIN_FILENO);
  quiet = NewsQuietRec{};
}

bool KeyboardKeyWaiting() {
  if (head < pending.size()) return true;
  Pull();
  return head < pending.size();
}

bool KeyboardQuietUntilNews() {
  if (head < pending.size()) return false;
  return source == Source::None || quiet.Holds();
}

uint8_t KeyboardReadByte() {
  while (!KeyboardKeyWaiting()) PlatformWaitForTick();
  return static_cast<uint8_t>(pending[head++]);
}

void KeyboardPush(std::string_view bytes) {
  pending.append(bytes);
  NewsBump();
}

void KeyboardReset() {
  if (news != NewsKind::None) NewsUnwatch(STDIN_FILENO);
  news = NewsKind::None;
  quiet = NewsQuietRec{};
  source = Source::None;
  pending.clear();
  head = 0;
}

int KeyboardPollFd() {
  if (head < pending.size()) return -1;
  if (source == Source::Terminal) return ConsoleViewInputFd();
  if (source == Source::RawStdin) return STDIN_FILENO;
  return -1;
}
