#include "platform/input_news.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <vector>

std::atomic<uint32_t> NewsCounter{1};

namespace {

// SIGURG's default action is to be ignored: between turning on O_ASYNC and
// naming this process the owner, a terminal briefly sends its news to the
// whole foreground group, and nobody else there must die of it.
constexpr int kNewsSignal = SIGURG;

static_assert(std::atomic<uint32_t>::is_always_lock_free);

// What the descriptor had before: the open file may be shared with the host,
// which gets its flags, owner and signal back.
struct Watched {
  int fd;
  int savedFlags;
  f_owner_ex savedOwner;
  int savedSignal;
};
std::vector<Watched> watched;
bool handlerInstalled = false;

void OnNews(int) { NewsBump(); }

void InstallHandler() {
  if (handlerInstalled) return;
  struct sigaction sa {};
  sa.sa_handler = OnNews;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(kNewsSignal, &sa, nullptr);
  // The kernel falls back on SIGIO when it cannot queue the signal chosen.
  sigaction(SIGIO, &sa, nullptr);
  // A host may start the door with signals blocked; news must get through.
  sigset_t news;
  sigemptyset(&news);
  sigaddset(&news, kNewsSignal);
  sigaddset(&news, SIGIO);
  sigprocmask(SIG_UNBLOCK, &news, nullptr);
  handlerInstalled = true;
}

NewsKind KindOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return NewsKind::None;
  if (S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode)) return NewsKind::InputAndHangUp;
  if (S_ISCHR(st.st_mode) && isatty(fd)) return NewsKind::Input;
  return NewsKind::None;
}

bool Arm(int fd, int flags) {
  return fcntl(fd, F_SETSIG, kNewsSignal) == 0 && fcntl(fd, F_SETFL, flags | O_ASYNC) == 0 &&
         fcntl(fd, F_SETOWN, getpid()) == 0;
}

void Disarm(const Watched& w) {
  fcntl(w.fd, F_SETFL, (fcntl(w.fd, F_GETFL) & ~O_ASYNC) | (w.savedFlags & O_ASYNC));
  fcntl(w.fd, F_SETSIG, w.savedSignal);
  fcntl(w.fd, F_SETOWN_EX, &w.savedOwner);
}

}  // namespace

NewsKind NewsWatch(int fd) {
  if (fd < 0) return NewsKind::None;
  const NewsKind kind = KindOf(fd);
  if (kind == NewsKind::None) return kind;
  NewsUnwatch(fd);
  Watched w{fd, fcntl(fd, F_GETFL), {}, fcntl(fd, F_GETSIG)};
  if (w.savedFlags == -1 || w.savedSignal == -1 || fcntl(fd, F_GETOWN_EX, &w.savedOwner) != 0) return NewsKind::None;
  InstallHandler();
  if (!Arm(fd, w.savedFlags)) {
    Disarm(w);
    return NewsKind::None;
  }
  watched.push_back(w);
  NewsBump();
  return kind;
}

void NewsUnwatch(int fd) {
  for (auto it = watched.begin(); it != watched.end(); ++it) {
    if (it->fd != fd) continue;
    Disarm(*it);
    watched.erase(it);
    return;
  }
}

void NewsUnwatchAll() {
  NewsPause();
  watched.clear();
}

void NewsPause() {
  for (const Watched& w : watched) Disarm(w);
}

void NewsResume() {
  for (const Watched& w : watched) Arm(w.fd, fcntl(w.fd, F_GETFL));
  NewsBump();
}

void NewsBump() { NewsCounter.fetch_add(1, std::memory_order_relaxed); }
