#include "platform/wait.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <vector>

#include "platform/clock.h"
#include "platform/console_view.h"
#include "platform/file_descriptor.h"
#include "platform/halt.h"
#include "platform/input_epoch.h"
#include "platform/screen_dump.h"

namespace {

// A wait that ended on input, room for output or a signal makes every reader
// ask again; an idle one means nothing came on what it watched, and the
// readers' last answers stay true. After about a second of idle waits they
// ask again whatever happened, for what a poll does not report (a terminal
// resized while the door was busy).
constexpr int kIdleTicksPerRecheck = 18;

// The longest wait for one clock tick (18.2 a second).
constexpr int kMsPerTick = 55;

// A signal handler is given nothing: it reaches the process's waits by name.
void OnSignal(int signo) {
  ProcessWaits.pendingSignal = signo;
  if (ProcessWaits.signalOut.IsOpen()) {
    int saved = errno;
    char b = 1;
    [[maybe_unused]] ssize_t n = write(ProcessWaits.signalOut.fd, &b, 1);
    errno = saved;
  }
}

void DrainSignalPipe(const WaitState& waits) {
  if (!waits.signalIn.IsOpen()) return;
  char buf[32];
  while (read(waits.signalIn.fd, buf, sizeof buf) > 0) {}
}

// ticks: how many clock ticks an idle wait was meant to cover.
void AfterWait(WaitState& waits, bool somethingHappened, int ticks) {
  if (!somethingHappened && (waits.idleTicksInARow += ticks) < kIdleTicksPerRecheck) {
    MarkWatchedThroughTick(TickCount());
    return;
  }
  waits.idleTicksInARow = 0;
  MarkMayHaveInput();
}

// Polls the input descriptors for at most timeoutMs (meant to cover `ticks`
// clock ticks); says whether anything came.
bool PollInputs(WaitState& waits, int timeoutMs, int ticks = 1, bool withKeyboard = true) {
  // PlatformWaitOn takes up to six; the wait happens every tick, so nothing
  // is allocated for it.
  pollfd fds[6];
  int count = 0;
  for (const WaitSource& s : waits.sources) {
    const pollfd p = s.watch ? s.watch(s.user) : pollfd{-1, 0, 0};
    if (p.fd >= 0 && count < 6) fds[count++] = p;
  }
  const WaitResult woke = PlatformWaitOn(fds, count, timeoutMs, withKeyboard);
  bool any = woke.keyboard || woke.signal;
  for (int i = 0; i < count; ++i) any = any || fds[i].revents != 0;
  if (!any)
    for (const WaitSource& s : waits.sources)
      if (s.afterIdleWait) s.afterIdleWait(s.user);
  // A wait that left the keyboard out proves nothing of it: its readers ask
  // again.
  AfterWait(waits, any || !withKeyboard, ticks);
  return any;
}

PlainWaitSteps& StepsOf(void* user) { return *static_cast<PlainWaitSteps*>(user); }

}  // namespace

void PlatformAddWaitSource(const WaitSource& source) { ProcessWaits.sources.push_back(source); }

void PlatformAddWaitSource(pollfd (*watch)(), void (*beforeWait)(), void (*afterIdleWait)(), void (*sendNow)()) {
  WaitState& waits = ProcessWaits;
  PlainWaitSteps& steps = waits.plainSteps.emplace_back(PlainWaitSteps{watch, beforeWait, afterIdleWait, sendNow});
  WaitSource source;
  source.user = &steps;
  if (watch) source.watch = [](void* user) { return StepsOf(user).watch(); };
  if (beforeWait) source.beforeWait = [](void* user) { StepsOf(user).beforeWait(); };
  if (afterIdleWait) source.afterIdleWait = [](void* user) { StepsOf(user).afterIdleWait(); };
  if (sendNow) source.sendNow = [](void* user) { StepsOf(user).sendNow(); };
  waits.sources.push_back(source);
}

WaitResult PlatformWaitOn(pollfd* fds, int count, int timeoutMs, bool withKeyboard) {
  WaitState& waits = ProcessWaits;
  pollfd all[8];
  // Six of the caller's descriptors at most; any beyond are not watched and
  // report nothing.
  const int kept = count < 6 ? count : 6;
  int n = 0;
  for (int i = 0; i < kept; ++i) all[n++] = pollfd{fds[i].fd, fds[i].events, 0};
  for (int i = 0; i < count; ++i) fds[i].revents = 0;
  const int kfd = withKeyboard && waits.keyboard.fd ? waits.keyboard.fd(waits.keyboard.user) : -1;
  const int keyAt = kfd >= 0 ? n : -1;
  if (kfd >= 0) all[n++] = pollfd{kfd, POLLIN, 0};
  // A handled signal ends a poll early (EINTR) and is seen in pendingSignal
  // after it; only one that lands just before the poll needs the pipe, and a
  // wait of at most a tick sees it at its end anyway. Leaving the pipe out of
  // those makes the idle screen's wait every tick a little cheaper.
  const bool withPipe = waits.signalIn.IsOpen() && (timeoutMs < 0 || timeoutMs > kMsPerTick);
  const int signalAt = withPipe ? n : -1;
  if (signalAt >= 0) all[n++] = pollfd{waits.signalIn.fd, POLLIN, 0};
  WaitResult woke;
  if (poll(all, static_cast<nfds_t>(n), timeoutMs) <= 0) {
    woke.signal = waits.pendingSignal != 0;
    return woke;
  }
  for (int i = 0; i < kept; ++i) fds[i].revents = all[i].revents;
  woke.keyboard = keyAt >= 0 && all[keyAt].revents != 0;
  if (signalAt >= 0 && all[signalAt].revents != 0) DrainSignalPipe(waits);
  woke.signal = waits.pendingSignal != 0;
  return woke;
}

void PlatformBeforeWait() {
  // What the caller takes at once goes first, so an answer never waits for
  // the sysop's screen to be drawn; then the sysop's screen, before the rest,
  // as sending to a slow caller may take a while.
  for (const WaitSource& s : ProcessWaits.sources)
    if (s.sendNow) s.sendNow(s.user);
  ScreenDumpIfChanged();
  ConsoleViewRefresh();
  for (const WaitSource& s : ProcessWaits.sources)
    if (s.beforeWait) s.beforeWait(s.user);
}

void PlatformTakeSignals() {
  WaitState& waits = ProcessWaits;
  int signo = waits.pendingSignal;
  if (signo == 0) return;
  waits.pendingSignal = 0;
  // Its byte may still be in the pipe if no wait watched it.
  DrainSignalPipe(waits);
  if (waits.signalHandler) {
    waits.signalHandler(signo);
  } else {
    Halt(0);
  }
}

namespace {

// The manual clock over several ticks at once, up to the test's next event,
// which comes at a tick as it does in single steps; true when something was
// there before the clock moved.
bool JumpManualClock(WaitState& waits, uint32_t ticks) {
  const uint32_t next = waits.ticksToNextEvent();
  if (next >= 1 && next < ticks) ticks = next;
  if (PollInputs(waits, 0, static_cast<int>(ticks))) return true;
  ClockAdvanceMs(static_cast<uint64_t>(MsToTicksAhead(ticks)));
  if (waits.idleHook) waits.idleHook();
  // The test's event may have put input anywhere.
  MarkMayHaveInput();
  return false;
}

}  // namespace

bool PlatformWaitForTicks(uint32_t ticks) {
  WaitState& waits = ProcessWaits;
  if (ticks == 0) ticks = 1;
  PlatformBeforeWait();
  PlatformTakeSignals();
  bool early = false;
  if (!ClockIsManual()) {
    early = PollInputs(waits, MsToTicksAhead(ticks), static_cast<int>(ticks));
  } else if (ticks > 1 && waits.ticksToNextEvent) {
    early = JumpManualClock(waits, ticks);
  } else {
    PollInputs(waits, 0);
    ClockAdvanceMs(static_cast<uint64_t>(MsToNextTick()));
    if (waits.idleHook) waits.idleHook();
  }
  PlatformTakeSignals();
  return early;
}

void PlatformWaitForTick() { PlatformWaitForTicks(1); }

void PlatformLetManualWaitsJump(uint32_t (*ticksToNextEvent)()) { ProcessWaits.ticksToNextEvent = ticksToNextEvent; }

void PlatformDelayMs(unsigned ms) {
  WaitState& waits = ProcessWaits;
  PlatformBeforeWait();
  if (ClockIsManual()) {
    ClockAdvanceMs(ms);
    if (waits.idleHook) waits.idleHook();
    MarkMayHaveInput();
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    if (waits.pendingSignal) break;
  }
  // Nothing was watched meanwhile: every reader asks again.
  MarkMayHaveInput();
  PlatformTakeSignals();
}

namespace {

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

bool PlatformWaitUntil(unsigned ms, const InputCheck& check) {
  WaitState& waits = ProcessWaits;
  if (check.arrived(check.user)) return true;
  if (ClockIsManual()) {
    // Input comes with the test's events, at the idle hook.
    for (unsigned passed = 0; passed < ms;) {
      const unsigned step = std::min<unsigned>(ms - passed, static_cast<unsigned>(MsToNextTick()));
      PlatformBeforeWait();
      ClockAdvanceMs(step);
      passed += step;
      if (waits.idleHook) waits.idleHook();
      MarkMayHaveInput();
      if (check.arrived(check.user)) return true;
    }
    return false;
  }
  const int64_t until = MonotonicNs() + int64_t{ms} * 1000000;
  for (;;) {
    const int64_t leftNs = until - MonotonicNs();
    if (leftNs <= 0) return check.arrived(check.user);
    // Rounded up: a poll that ended a part of a millisecond early would only
    // be followed by another.
    const int64_t left = (leftNs + 999999) / 1000000;
    PlatformBeforeWait();
    PlatformTakeSignals();
    // The keyboard is left out: a key of the sysop's that waits would end
    // every poll at once.
    PollInputs(waits, static_cast<int>(left), 1, false);
    PlatformTakeSignals();
    if (check.arrived(check.user)) return true;
  }
}

void PlatformSetKeyboardWatch(KeyboardWatch watch) { ProcessWaits.keyboard = watch; }

void PlatformSetIdleHook(void (*hook)()) { ProcessWaits.idleHook = hook; }
void PlatformSetSignalHandler(void (*handler)(int)) { ProcessWaits.signalHandler = handler; }

void PlatformInstallSignals() {
  WaitState& waits = ProcessWaits;
  int ends[2];
  if (!waits.signalIn.IsOpen() && pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
    waits.signalIn = FileDescriptor(ends[0]);
    waits.signalOut = FileDescriptor(ends[1]);
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGHUP, SIGINT, SIGTERM}) sigaction(s, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}
