// Every wait of the program goes through here: before sleeping, the observers
// are brought up to date (link output sent, screen dump written, the sysop's
// terminal redrawn); the sleep itself is a poll() on the input descriptors, so
// an idle program costs no CPU.
#pragma once
#include <poll.h>

#include <csignal>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/file_descriptor.h"

// A source of input or pending output: what to wait on (fd -1 for nothing),
// a step to run before every wait (say, sending buffered output), and one to
// run after an idle wait, one in which nothing came on what it watched, the
// keyboard or the signal pipe (any of them may be null). Each is given the
// source's user pointer. sendNow, when given, runs before everything else
// and must not block: it sends what the peer takes at once, so that an
// answer is not held up by the sysop's screen being drawn.
struct WaitSource {
  void* user = nullptr;
  pollfd (*watch)(void* user) = nullptr;
  void (*beforeWait)(void* user) = nullptr;
  void (*afterIdleWait)(void* user) = nullptr;
  void (*sendNow)(void* user) = nullptr;
};
void PlatformAddWaitSource(const WaitSource& source);
// The same for steps that need no user pointer.
void PlatformAddWaitSource(pollfd (*watch)(), void (*beforeWait)(), void (*afterIdleWait)() = nullptr,
                           void (*sendNow)() = nullptr);

// Brings the observers up to date without waiting.
void PlatformBeforeWait();

// Sleeps until the BIOS tick count changes, a key or link byte arrives, the
// link can take pending output, or a signal comes. With the manual clock it
// advances the clock to the next tick.
void PlatformWaitForTick();

// Sleeps until the tick count has changed `ticks` times, ending early as
// PlatformWaitForTick does; true when it ended early, with anything before it
// (ticks already passed among them) found empty. The manual clock moves a
// tick a wait, as the tests expect, unless they let it jump; a step of one
// tick says false.
bool PlatformWaitForTicks(uint32_t ticks);

// A plain wait of ms milliseconds (no session checks); input does not end it.
void PlatformDelayMs(unsigned ms);

// What a bounded wait waits for: arrived(user) says whether it is there.
struct InputCheck {
  void* user = nullptr;
  bool (*arrived)(void* user) = nullptr;
};
// Waits at most ms milliseconds for `check` to say yes: asked at once, again
// whenever input comes on what the waits watch (the caller's link; not the
// sysop's keyboard, whose keys wait meanwhile) or a signal, and when the
// time is up; says its last answer. With the manual clock the time passes a
// tick at a time (or less, at the end), the idle hook after each step.
bool PlatformWaitUntil(unsigned ms, const InputCheck& check);

// A wait on the given descriptors (their revents are filled in), the sysop's
// keyboard (when asked) and the signal pipe, for at most timeoutMs; says
// whether a key or a signal came. Takes no signal itself. A wait of at most
// one tick leaves the pipe out: a signal still ends it at once, and one that
// came just before it is reported at its end.
struct WaitResult {
  bool keyboard = false;
  bool signal = false;
};
WaitResult PlatformWaitOn(pollfd* fds, int count, int timeoutMs, bool withKeyboard = true);

// What the sysop's keyboard gives every wait to watch: fd(user) is its
// descriptor, -1 when there is nothing to wait on. Without one no wait
// watches a keyboard.
struct KeyboardWatch {
  void* user = nullptr;
  int (*fd)(void* user) = nullptr;
};
void PlatformSetKeyboardWatch(KeyboardWatch watch);

// Tests: called at every wait, after the manual clock moved.
void PlatformSetIdleHook(void (*hook)());
// Tests: with the manual clock, a PlatformWaitForTicks moves it over all its
// ticks at once, as a real wait sleeps through them, but no further than
// ticksToNextEvent() says (at least 1: the tick at which the test's next
// event comes); null: a tick a wait.
void PlatformLetManualWaitsJump(uint32_t (*ticksToNextEvent)());

// Termination signals (SIGHUP, SIGINT, SIGTERM) are taken at the next wait (or
// while output waits for a slow caller) and handed to this handler; without
// one the program halts with exit code 0.
void PlatformSetSignalHandler(void (*handler)(int signo));
void PlatformInstallSignals();
// Runs the handler for a signal that has arrived, if any.
void PlatformTakeSignals();

// Steps added without a user pointer: the user pointer of their source.
struct PlainWaitSteps {
  pollfd (*watch)();
  void (*beforeWait)();
  void (*afterIdleWait)();
  void (*sendNow)();
};

// What every wait watches and runs, and the termination signals it takes: the
// handler writes the signal's number and a byte into the pipe, which ends a
// wait at once.
struct WaitState {
  std::vector<WaitSource> sources;
  std::deque<PlainWaitSteps> plainSteps;  // stays where it is as more are added
  void (*idleHook)() = nullptr;
  uint32_t (*ticksToNextEvent)() = nullptr;  // tests: manual waits may jump this far
  void (*signalHandler)(int) = nullptr;
  KeyboardWatch keyboard;
  FileDescriptor signalIn, signalOut;  // the pipe's two ends, for the program's life
  volatile sig_atomic_t pendingSignal = 0;
  int idleTicksInARow = 0;  // clock ticks covered by idle waits since the last recheck
};
// The process's own (platform/this_process.cpp).
extern WaitState& ProcessWaits;
