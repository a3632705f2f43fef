// key_latency: how soon the door answers a typed key, beside a bare echo
// program (echo_anchor) on the same kind of socket. For each typing rate it
// starts the real door on a scratch node as door_caller does (a connected
// socket on descriptor 3), picks HANDLE, and types a line of distinct
// characters, one key at a time, at that rate; then the echo program gets the
// same keys at the same moments. A key's latency is the time from its write
// to the arrival of the first byte that draws it (for the echo: the byte
// itself). The door's answer starts with a colour change just before that
// byte, sent in the same write, so the two are one arrival.
//
// Rates: keys 0-10 ms apart (a fixed pseudo-random spacing), 50, 100 and 200
// ms apart. Printed per rate: the median and p99 of each program and the
// door's as a multiple of the echo's, as "name: value" lines.
//
//   key_latency [--rounds N] [--keys N] [--door PATH] [--keep]
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "common/quip_config.h"
#include "door_on_socket.h"

namespace {

using Clock = std::chrono::steady_clock;

// Distinct characters: a key's answer is found by its character alone.
constexpr const char* kTypedKeys = "abcdefghijklnopqrstuvwxyzABCDEFGHIJKLNOP";

struct Options {
  std::string door = QUIPWALL_BIN;
  std::string echo = ECHO_ANCHOR_BIN;
  int rounds = 5;
  size_t keys = 40;
  bool keep = false;
};

struct Rate {
  const char* name;
  int gapMs;  // 0: a spacing of 0-10 ms
};
constexpr Rate kRates[] = {{"0-10ms", 0}, {"50ms", 50}, {"100ms", 100}, {"200ms", 200}};

double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The door with its files beside it and the host's files of an ANSI caller.
std::string MakeNode(const Options& o) {
  NodeContents contents;
  contents.door = o.door;
  return ::MakeNode("/tmp/quiplatency", contents);
}

using Program = ProgramOnSocket;

void HangUp(Program& p) {
  close(p.fd);
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  int status = 0;
  while (waitpid(p.pid, &status, WNOHANG) != p.pid) {
    if (Clock::now() > deadline) {
      kill(p.pid, SIGKILL);
      waitpid(p.pid, &status, 0);
      BenchFail("a program did not end after the hang-up");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void Send(const Program& p, const std::string& keys) {
  if (write(p.fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) BenchFail("write to the program");
}

// Reads until `text` has come (true) or timeoutMs have passed.
bool WaitFor(const Program& p, std::string& got, const std::string& text, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[65536];
  while (got.find(text) == std::string::npos) {
    if (Clock::now() > deadline) return false;
    pollfd f{p.fd, POLLIN, 0};
    if (poll(&f, 1, 20) <= 0) continue;
    const ssize_t n = read(p.fd, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// How long each program is left quiet before its first typed key.
constexpr int kQuietBeforeKeysMs = 1000;

// Reads until nothing has come for quietMs.
void WaitQuiet(const Program& p, int quietMs) {
  char buf[65536];
  for (;;) {
    pollfd f{p.fd, POLLIN, 0};
    if (poll(&f, 1, quietMs) <= 0) return;
    if (read(p.fd, buf, sizeof buf) <= 0) BenchFail("the door hung up");
  }
}

// The text bytes of an ANSI stream, its escape sequences left out.
struct TextOfAnsi {
  enum class In { Text, Escape, Sequence } in = In::Text;
  // True when b is a byte of text.
  bool Take(unsigned char b) {
    switch (in) {
      case In::Text:
        if (b == 0x1B) {
          in = In::Escape;
          return false;
        }
        return true;
      case In::Escape: in = b == '[' ? In::Sequence : In::Text; return false;
      case In::Sequence:
        if (b >= 0x40 && b <= 0x7E) in = In::Text;
        return false;
    }
    return false;
  }
};

// Types keys[i] at atMs[i] after the start and gives each key's latency in
// ms: from its write to the arrival of its character.
std::vector<double> TypeAndTime(const Program& p, const std::string& keys, const std::vector<double>& atMs) {
  const size_t n = keys.size();
  std::vector<Clock::time_point> sent(n);
  std::vector<double> latency(n, -1);
  size_t next = 0, answered = 0;
  TextOfAnsi text;
  char buf[65536];
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::seconds(60);
  while (answered < n) {
    const auto now = Clock::now();
    if (now > deadline) BenchFail("keys went unanswered for a minute");
    const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double, std::milli>(next < n ? atMs[next] : 0));
    if (next < n && now >= due) {
      Send(p, keys.substr(next, 1));
      sent[next++] = Clock::now();
      continue;
    }
    const auto wait = next < n ? due - now : deadline - now;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd f{p.fd, POLLIN, 0};
    if (ppoll(&f, 1, &ts, nullptr) <= 0) continue;
    const ssize_t got = read(p.fd, buf, sizeof buf);
    const auto arrived = Clock::now();
    if (got <= 0) BenchFail("the program hung up while keys were typed");
    for (ssize_t i = 0; i < got; ++i) {
      const auto b = static_cast<unsigned char>(buf[i]);
      if (!text.Take(b)) continue;
      const size_t k = keys.find(static_cast<char>(b));
      if (k == std::string::npos || k >= next || latency[k] >= 0) continue;
      latency[k] = MsBetween(sent[k], arrived);
      ++answered;
    }
  }
  return latency;
}

std::vector<double> Schedule(const Rate& rate, size_t keys, unsigned seed) {
  std::vector<double> at(keys);
  double t = 0;
  for (size_t i = 0; i < keys; ++i) {
    if (i > 0) {
      seed = seed * 1103515245u + 12345u;
      t += rate.gapMs > 0 ? rate.gapMs : static_cast<double>((seed >> 16) % 11);
    }
    at[i] = t;
  }
  return at;
}

// One line typed into the door's line entry (HANDLE picked), then Esc.
std::vector<double> DoorLine(const Options& o, const std::string& node, const std::string& keys,
                             const std::vector<double>& at) {
  Program d = StartOnSocket({node + "quipwall", "1", "--socket", "3"}, node);
  std::string got;
  if (!WaitFor(d, got, "QUiT", 10000)) BenchFail("no wall within 10 s; see " + node + "QUIPWALL.LOG");
  Send(d, "\x1b[C");  // Right: from QUIT round to HANDLE
  if (!WaitFor(d, got, "   HANDLE   ", 5000)) BenchFail("the menu did not move");
  WaitQuiet(d, 300);
  Send(d, "\r");
  // The spinners stop in line entry: a quiet second means the door waits for
  // the first typed key.
  WaitQuiet(d, kQuietBeforeKeysMs);
  std::vector<double> latency = TypeAndTime(d, keys, at);
  Send(d, "\x1b");
  got.clear();
  if (!WaitFor(d, got, "QUiT", 10000)) BenchFail("Esc did not return to the wall");
  HangUp(d);
  (void)o;
  return latency;
}

std::vector<double> EchoLine(const Options& o, const std::string& node, const std::string& keys,
                             const std::vector<double>& at) {
  Program e = StartOnSocket({o.echo}, node);
  // Timed from its first answer on, as the door is from its line entry on:
  // not its exec.
  std::string got;
  Send(e, "#");
  if (!WaitFor(e, got, "#", 5000)) BenchFail("the echo program did not answer");
  // The door's first key comes after a quiet second: so does the echo's, so
  // that both are woken from the same rest (a longer idle wakes slower).
  WaitQuiet(e, kQuietBeforeKeysMs);
  std::vector<double> latency = TypeAndTime(e, keys, at);
  HangUp(e);
  return latency;
}

void Print(const std::string& name, double value, const char* unit) {
  std::printf("%s: %.3f %s\n", name.c_str(), value, unit);
}

Options ParseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) BenchFail(a + " needs a value");
      return argv[++i];
    };
    if (a == "--rounds") {
      o.rounds = std::max(1, std::atoi(value().c_str()));
    } else if (a == "--keys") {
      o.keys = std::clamp<size_t>(static_cast<size_t>(std::atoi(value().c_str())), 1, std::strlen(kTypedKeys));
    } else if (a == "--door") {
      o.door = value();
    } else if (a == "--keep") {
      o.keep = true;
    } else {
      BenchFail("unknown option " + a);
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const Options o = ParseArgs(argc, argv);
  const std::string node = MakeNode(o);
  const std::string keys = std::string(kTypedKeys).substr(0, o.keys);
  std::printf("keys_per_line: %zu\nrounds: %d\n", keys.size(), o.rounds);
  for (const Rate& rate : kRates) {
    std::vector<double> door, echo;
    for (int round = 0; round < o.rounds; ++round) {
      const std::vector<double> at = Schedule(rate, keys.size(), 7u + static_cast<unsigned>(round));
      const std::vector<double> e = EchoLine(o, node, keys, at);
      const std::vector<double> d = DoorLine(o, node, keys, at);
      echo.insert(echo.end(), e.begin(), e.end());
      door.insert(door.end(), d.begin(), d.end());
    }
    const std::string r = rate.name;
    const double em = Percentile(echo, 0.5), ep = Percentile(echo, 0.99);
    const double dm = Percentile(door, 0.5), dp = Percentile(door, 0.99);
    Print(r + "_echo_median", em, "ms");
    Print(r + "_echo_p99", ep, "ms");
    Print(r + "_door_median", dm, "ms");
    Print(r + "_door_p99", dp, "ms");
    Print(r + "_door_max", Percentile(door, 1), "ms");
    Print(r + "_ratio_median", dm / em, "x the echo's");
    Print(r + "_ratio_p99", dp / ep, "x the echo's");
    std::fflush(stdout);
  }
  if (!o.keep) std::system(("rm -rf '" + node + "'").c_str());
  return 0;
}
