#include "caller_line.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
}

bool Caller::WaitFor(const std::string& text, int timeoutMs) { return WaitForNew(0, text, timeoutMs); }

bool Caller::ReadSome(int waitMs) {
  pollfd p{fd, POLLIN, 0};
  // A timeout or failed poll counts as still open; only the read below can report a close.
  if (poll(&p, 1, waitMs) <= 0) return true;
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  // A pseudo-terminal reads EIO both before the door has opened its end
  // and after it has let go: before anything arrived, it is the former.
  if (n < 0 && errno == EIO && received.empty()) {
    // Without this pause a poll that returns at once would make the waits spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
  }
  if (n <= 0) return false;
  received.append(buf, static_cast<size_t>(n));
  return true;
}

void Caller::Type(const std::string& keys) {
  EXPECT_EQ(write(fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

bool Caller::WaitForNew(size_t from, const std::string& text, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (received.find(text, from) == std::string::npos) {
    if (Clock::now() > deadline || !ReadSome(50)) return received.find(text, from) != std::string::npos;
  }
  return true;
}

void Caller::MoveRight(const std::string& label) {
  const size_t before = received.size();
  Type("\x1b[C");
  // The next key only once the menu has moved: a loaded machine may take its
  // time over Right. Moving redraws the item chosen (bracketed on a plain
  // caller's screen).
  EXPECT_TRUE(WaitForNew(before, label, kSafetyNetMs))
      << "the menu did not move to " << label << ": " << testing::PrintToString(received.substr(before));
}

void Caller::ChooseHandle() {
  MoveRight("HANDLE");
  Type("\r");
}

bool Caller::WaitForClose(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < deadline)
    if (!ReadSome(50)) return true;
  return false;
}
