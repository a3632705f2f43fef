#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/wait.h"

namespace {

using Clock = std::chrono::steady_clock;

// A termination signal ends or marks every wait, short or long, whether it
// comes during the wait or just before it. In a child process: the handlers
// stay there. The bounds are far beyond any machine's delays, so that only a
// wait the signal did not end can pass them: a long wait ends well before its
// timeout, a tick's wait reports the signal. A tick's wait that timed out
// before the sender ran (a loaded machine) saw no signal come during it: that
// try is made again.
TEST(WaitSignals, ASignalEndsOrMarksEveryWait) {
  struct Case {
    const char* what;
    int timeoutMs;
    bool before;  // sent before the wait begins, else while it waits
    long mostMs;  // the wait is over by then
  };
  const Case cases[] = {
      {"a tick's wait, signal during it", 55, false, 60000},
      {"a tick's wait, signal just before", 55, true, 60000},
      {"a long wait, signal during it", 120000, false, 60000},
      {"a long wait, signal just before", 120000, true, 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          PlatformInstallSignals();
          PlatformSetSignalHandler([](int) {});  // a late signal is taken without ending the program
          const pthread_t waiter = pthread_self();
          for (int attempt = 0;; ++attempt) {
            if (c.before) raise(SIGTERM);
            std::thread sender;
            if (!c.before)
              sender = std::thread([waiter] {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                pthread_kill(waiter, SIGTERM);
              });
            const auto t0 = Clock::now();
            const WaitResult woke = PlatformWaitOn(nullptr, 0, c.timeoutMs, false);
            const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
            if (sender.joinable()) sender.join();
            if (!woke.signal && !c.before && ms >= c.timeoutMs && attempt < 100) {
              PlatformTakeSignals();  // came after the wait: the try says nothing
              continue;
            }
            if (!woke.signal) {
              std::fprintf(stderr, "no signal reported\n");
              std::_Exit(1);
            }
            if (ms > c.mostMs) {
              std::fprintf(stderr, "the wait took %ld ms\n", ms);
              std::_Exit(1);
            }
            std::_Exit(0);
          }
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
