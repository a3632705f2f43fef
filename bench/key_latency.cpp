// key_latency: how soon the door answers a typed key, beside a bare echo
// program (echo_anchor) on the same kind of socket. For each typing rate it
// starts the real door on a scratch node as door_caller does (a connected
// socket on descriptor 3), picks HANDLE, and types a line of distinct
// characters, one key at a time, at that rate; the echo program, started
// beside it on a socket of its own, gets the same keys at the same moments,
// interleaved key by key, so that both meet the same load. Both rest the same
// quiet second before the first key. A key's latency is the time from its
// write to the arrival of the first byte that draws it (for the echo: the
// byte itself). The door's answer starts with a colour change just before
// that byte, sent in the same write, so the two are one arrival.
//
// Rates: keys 0-10 ms apart (a fixed pseudo-random spacing), 50, 100 and 200
// ms apart, each over several lines, so that the p99 is not the slowest key.
// Printed per rate: the median and p99 of each program and the door's as a
// multiple of the echo's, as "name: value" lines. --view gives the door a
// pseudo-terminal as the sysop's console, where it draws its local view.
//
//   key_latency [--view] [--rounds N] [--keys N] [--door PATH] [--keep]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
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
  int rounds = 0;  // 0: each rate's own
  size_t keys = 40;
  bool view = false;  // the door has a sysop's console (a pseudo-terminal)
  bool keep = false;
};

struct Rate {
  const char* name;
  int gapMs;   // 0: a spacing of 0-10 ms
  int rounds;  // lines typed: enough keys that the p99 is not the largest
};
constexpr Rate kRates[] = {{"0-10ms", 0, 8}, {"50ms", 50, 8}, {"100ms", 100, 5}, {"200ms", 200, 3}};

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

// One program being typed at: its line, where its answers are in their
// text, when each key went and how long its answer took.
struct Typed {
  const Program* program;
  TextOfAnsi text;
  std::vector<Clock::time_point> sent;
  std::vector<double> latency;
  size_t answered = 0;
};

// Reads what has come for t and times the keys whose characters are in it.
void TakeAnswers(Typed& t, const std::string& keys, size_t next) {
  char buf[65536];
  const ssize_t got = read(t.program->fd, buf, sizeof buf);
  const auto arrived = Clock::now();
  if (got <= 0) BenchFail("a program hung up while keys were typed");
  for (ssize_t i = 0; i < got; ++i) {
    const auto b = static_cast<unsigned char>(buf[i]);
    if (!t.text.Take(b)) continue;
    const size_t k = keys.find(static_cast<char>(b));
    if (k == std::string::npos || k >= next || t.latency[k] >= 0) continue;
    t.latency[k] = MsBetween(t.sent[k], arrived);
    ++t.answered;
  }
}

// Types keys[i] at atMs[i] after the start into both programs, each on its
// own socket, so that both meet the same load; which of them is written to
// first alternates key by key. Gives each key's latency in ms for each: from
// its own write to the arrival of its character.
void TypeAndTime(const Program& a, const Program& b, const std::string& keys, const std::vector<double>& atMs,
                 std::vector<double>& latencyA, std::vector<double>& latencyB) {
  const size_t n = keys.size();
  Typed typed[2] = {{&a, {}, std::vector<Clock::time_point>(n), std::vector<double>(n, -1)},
                    {&b, {}, std::vector<Clock::time_point>(n), std::vector<double>(n, -1)}};
  size_t next = 0;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::seconds(60);
  while (typed[0].answered < n || typed[1].answered < n) {
    const auto now = Clock::now();
    if (now > deadline) BenchFail("keys went unanswered for a minute");
    const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double, std::milli>(next < n ? atMs[next] : 0));
    if (next < n && now >= due) {
      for (int j = 0; j < 2; ++j) {
        Typed& t = typed[(next + static_cast<size_t>(j)) % 2];
        Send(*t.program, keys.substr(next, 1));
        t.sent[next] = Clock::now();
      }
      ++next;
      continue;
    }
    const auto wait = next < n ? due - now : deadline - now;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd f[2] = {{a.fd, POLLIN, 0}, {b.fd, POLLIN, 0}};
    if (ppoll(f, 2, &ts, nullptr) <= 0) continue;
    for (int j = 0; j < 2; ++j)
      if (f[j].revents) TakeAnswers(typed[j], keys, next);
  }
  latencyA = std::move(typed[0].latency);
  latencyB = std::move(typed[1].latency);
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

// The caller's end of a pseudo-terminal that stands for the sysop's console
// is read all the time, as a terminal would, so that the view never waits.
struct SysopConsole {
  int master = -1;
  std::thread reader;
};

// Like StartOnSocket, with a pseudo-terminal of 80x25 as the program's
// standard input and output: the door draws its local view there.
Program StartWithConsole(std::vector<std::string> args, const std::string& dir, SysopConsole& console) {
  console.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (console.master < 0 || grantpt(console.master) != 0 || unlockpt(console.master) != 0) BenchFail("posix_openpt");
  const Program p = StartOnSocket(std::move(args), dir, ptsname(console.master));
  const int master = console.master;
  console.reader = std::thread([master] {
    char buf[65536];
    for (;;) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // EIO once the door has closed its side
    }
  });
  return p;
}

void EndConsole(SysopConsole& console) {
  if (console.reader.joinable()) console.reader.join();
  if (console.master >= 0) close(console.master);
}

// One line typed into the door's line entry (HANDLE picked) and the same
// keys at the same moments into the echo program, then Esc to the door.
void TypeOneLine(const Options& o, const std::string& node, const std::string& keys, const std::vector<double>& at,
                 std::vector<double>& door, std::vector<double>& echo) {
  SysopConsole console;
  const std::vector<std::string> doorArgs = {node + "quipwall", "1", "--socket", "3"};
  Program d = o.view ? StartWithConsole(doorArgs, node, console) : StartOnSocket(doorArgs, node);
  Program e = StartOnSocket({o.echo}, node);
  std::string got;
  if (!WaitFor(d, got, "QUiT", 10000)) BenchFail("no wall within 10 s; see " + node + "QUIPWALL.LOG");
  Send(d, "\x1b[C");  // Right: from QUIT round to HANDLE
  if (!WaitFor(d, got, "   HANDLE   ", 5000)) BenchFail("the menu did not move");
  WaitQuiet(d, 300);
  Send(d, "\r");
  // The echo is timed from its first answer on, as the door is from its
  // line entry on: not its exec.
  std::string echoed;
  Send(e, "#");
  if (!WaitFor(e, echoed, "#", 5000)) BenchFail("the echo program did not answer");
  // The spinners stop in line entry: a quiet second means the door waits for
  // the first typed key. The echo rests as long, so that both are woken from
  // the same rest (a longer idle wakes slower).
  std::thread echoRest([&] { WaitQuiet(e, kQuietBeforeKeysMs); });
  WaitQuiet(d, kQuietBeforeKeysMs);
  echoRest.join();
  std::vector<double> dl, el;
  TypeAndTime(d, e, keys, at, dl, el);
  door.insert(door.end(), dl.begin(), dl.end());
  echo.insert(echo.end(), el.begin(), el.end());
  HangUp(e);
  Send(d, "\x1b");
  got.clear();
  if (!WaitFor(d, got, "QUiT", 10000)) BenchFail("Esc did not return to the wall");
  HangUp(d);
  EndConsole(console);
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
    } else if (a == "--view") {
      o.view = true;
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
  std::printf("keys_per_line: %zu\nsysop_view: %s\n", keys.size(), o.view ? "yes" : "no");
  for (const Rate& rate : kRates) {
    std::vector<double> door, echo;
    const int rounds = o.rounds > 0 ? o.rounds : rate.rounds;
    for (int round = 0; round < rounds; ++round) {
      const std::vector<double> at = Schedule(rate, keys.size(), 7u + static_cast<unsigned>(round));
      TypeOneLine(o, node, keys, at, door, echo);
    }
    const std::string r = rate.name;
    std::printf("%s_keys: %zu\n", r.c_str(), door.size());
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
