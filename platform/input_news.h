// Input news: the kernel raises a signal when a watched descriptor gets input
// or (for sockets and pipes) its peer goes away, and the handler only counts.
// A reader that looked at a descriptor and found nothing may answer "nothing
// new" without another system call for as long as the count stays the same.
// That is what lets the kit look for a key before every character it writes.
//
// Only descriptors the kernel does signal are watched: sockets, pipes and
// terminals (a terminal signals input, not a hang-up). A wait that ends on
// input or a signal bumps the count too, and so does about one wait a second
// whatever happened, so no look stays stale for long.
#pragma once
#include <atomic>
#include <cstdint>

// What each watched descriptor reports through the signal.
enum class NewsKind {
  None,       // not watched: every look must ask the kernel
  Input,      // new input is signalled; a hang-up is not
  InputAndHangUp,
};

// Starts watching fd; says what its news can be trusted for.
NewsKind NewsWatch(int fd);
// Stops watching fd and puts its file flags back as they were.
void NewsUnwatch(int fd);
// Every watched descriptor, at program end and on a fatal signal (only
// async-signal-safe calls).
void NewsUnwatchAll();
// Around a program run from here: the watched descriptors are handed back in
// their ordinary state, and watched again (with the count bumped) afterwards.
void NewsPause();
void NewsResume();

// The count; a look takes it before it asks the kernel.
extern std::atomic<uint32_t> NewsCounter;
inline uint32_t NewsCount() { return NewsCounter.load(std::memory_order_relaxed); }
// Counts one more piece of news (the waits call it).
void NewsBump();

// A reader's note that a look found nothing new (its descriptor empty, a peer
// still there) at news count `at`: the answer stands until the count moves.
struct NewsQuietRec {
  bool known = false;
  uint32_t at = 0;
  bool Holds() const { return known && NewsCount() == at; }
  // stamp: the count taken before the look; quiet: what the look found, and
  // that the news of the descriptor can be trusted for it.
  void Note(uint32_t stamp, bool quiet) {
    known = quiet;
    at = stamp;
  }
};
