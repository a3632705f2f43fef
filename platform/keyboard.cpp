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
// Standard input's news (input_news.h): emptied at count quietAt.
NewsKind news = NewsKind::None;
bool quiet = false;
uint32_t quietAt = 0;

void Pull() {
  if (news != NewsKind::None && quiet && NewsCount() == quietAt) return;
  const uint32_t stamp = NewsCount();
  quiet = false;
  if (source == Source::Terminal) {
    ConsoleViewReadKeys(pending);
    quiet = true;
  } else if (source == Source::RawStdin) {
    char buf[256];
    for (;;) {
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n > 0) {
        pending.append(buf, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < sizeof buf) {
          quiet = true;
          break;
        }
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) quiet = true;
      if (n == 0 || (errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) source = Source::None;
      break;
    }
  }
  quietAt = stamp;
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
  quiet = false;
}

bool KeyboardKeyWaiting() {
  if (head < pending.size()) return true;
  Pull();
  return head < pending.size();
}

bool KeyboardQuietUntilNews() {
  if (head < pending.size()) return false;
  return source == Source::None || (news != NewsKind::None && quiet && NewsCount() == quietAt);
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
  quiet = false;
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
