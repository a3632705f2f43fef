#include "platform/wait.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <vector>

#include "platform/clock.h"
#include "platform/console_view.h"
#include "platform/halt.h"
#include "platform/input_news.h"
#include "platform/keyboard.h"
#include "platform/screen_dump.h"

namespace {

struct WaitSource {
  int (*fd)();
  void (*beforeWait)();
};
std::vector<WaitSource> sources;
void (*idleHook)() = nullptr;
void (*signalHandler)(int) = nullptr;

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t pendingSignal = 0;

void OnSignal(int signo) {
  pendingSignal = signo;
  if (signalPipe[1] != -1) {
    int saved = errno;
    char b = 1;
    [[maybe_unused]] ssize_t n = write(signalPipe[1], &b, 1);
    errno = saved;
  }
}

void DrainSignalPipe() {
  if (signalPipe[0] == -1) return;
  char buf[32];
  while (read(signalPipe[0], buf, sizeof buf) > 0) {
  }
}

// A wait that ended on input or a signal makes every reader look again for
// itself; so does about one wait a second whatever happened, for what no
// signal announces (a terminal resized while the door was busy).
constexpr int kWaitsPerForcedLook = 18;
int quietWaits = 0;

void AfterWait(bool somethingHappened) {
  if (!somethingHappened && ++quietWaits < kWaitsPerForcedLook) return;
  quietWaits = 0;
  NewsBump();
}

// Polls the input descriptors for at most timeoutMs.
void PollInputs(int timeoutMs) {
  std::vector<pollfd> fds;
  int kfd = KeyboardPollFd();
  if (kfd >= 0) fds.push_back(pollfd{kfd, POLLIN, 0});
  for (const WaitSource& s : sources) {
    int fd = s.fd ? s.fd() : -1;
    if (fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
  }
  if (signalPipe[0] >= 0) fds.push_back(pollfd{signalPipe[0], POLLIN, 0});
  const int r = poll(fds.data(), fds.size(), timeoutMs);
  // The signal pipe is the last descriptor; a quiet wait leaves it alone.
  if (r != 0) DrainSignalPipe();
  AfterWait(r != 0);
}

}  // namespace

void PlatformAddWaitSource(int (*fd)(), void (*beforeWait)()) { sources.push_back(WaitSource{fd, beforeWait}); }
void PlatformClearWaitSources() { sources.clear(); }

void PlatformBeforeWait() {
  for (const WaitSource& s : sources)
    if (s.beforeWait) s.beforeWait();
  ScreenDumpIfChanged();
  ConsoleViewRefresh();
}

void PlatformTakeSignals() {
  int signo = pendingSignal;
  if (signo == 0) return;
  pendingSignal = 0;
  if (signalHandler) {
    signalHandler(signo);
  } else {
    Halt(0);
  }
}

void PlatformWaitForTick() {
  PlatformBeforeWait();
  PlatformTakeSignals();
  if (ClockIsManual()) {
    PollInputs(0);
    ClockAdvanceMs(static_cast<uint64_t>(MsToNextTick()));
    if (idleHook) idleHook();
  } else {
    PollInputs(MsToNextTick());
  }
  PlatformTakeSignals();
}

void PlatformDelayMs(unsigned ms) {
  PlatformBeforeWait();
  if (ClockIsManual()) {
    ClockAdvanceMs(ms);
    if (idleHook) idleHook();
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  bool interrupted = false;
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    interrupted = true;
    if (pendingSignal) break;
  }
  AfterWait(interrupted);
  PlatformTakeSignals();
}

void PlatformSetIdleHook(void (*hook)()) { idleHook = hook; }
void PlatformSetSignalHandler(void (*handler)(int)) { signalHandler = handler; }

void PlatformInstallSignals() {
  if (signalPipe[0] == -1 && pipe(signalPipe) == 0) {
    for (int fd : signalPipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGHUP, SIGINT, SIGTERM}) sigaction(s, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}
