// door_caller: a scripted remote caller for whole-process figures. It lays out
// a scratch node (host files for a 38400 bps caller, QUIPWALL.CFG, a full
// wall, a background picture), starts the real door there with a connected
// socket on descriptor 3, as a host does, and plays one scene:
//
//   startup     exec until the wall is drawn and the door waits for a key
//               ("QUiT" of the menu bar received), over --runs runs; the
//               door's peak RSS and CPU time per run, each beside
//               speed_anchor's bare C door writing the same screen, run in
//               turn with it, and the ratios
//   idle-wall   the wall screen with its spinners, the caller sending nothing,
//               for --seconds: the door's CPU time in that window
//   idle-entry  the same inside line entry (HANDLE picked, nothing typed)
//   output      a generated ANSI background of --art-bytes shown with paging
//               off, the caller reading as fast as it can: exec until all of
//               it has arrived (--avatar: an AVATAR caller; --avatar-art:
//               the generated picture is AVATAR, as in avatar-ratio)
//   output-ratio  the same picture's display (its first byte received to its
//               last) beside speed_anchor copying the file through a
//               socketpair in 4 KiB writes, --rounds times in turn: the
//               door's throughput as a share of the copy's
//   avatar-ratio  the same for an AVATAR caller shown a generated AVATAR
//               picture of the same size, beside the ANSI display and the
//               copy: the AVATAR throughput as a share of the ANSI one
//   idle-ratio  the idle wall screen's CPU time beside speed_anchor's bare
//               18.2 Hz poll loop over the same --seconds window, --rounds
//               windows
//   flood-entry  inside line entry (HANDLE picked), --keys printable keys
//               sent at once, then Esc: the door's CPU time from the first
//               key until the wall is back
//   flood-menu  the same keys at the wall's menu, then Right: its CPU time
//               until the menu bar has moved
//   flood       both, --rounds times in turn, and the entry's figure as a
//               multiple of the menu's
//
// Figures are printed as "name: value" lines. --wrap 'CMD ARGS' starts the
// door under another program (time, strace, perf, valgrind); --during 'CMD'
// runs a shell command over the idle window, {pid} standing for the door.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/quip_config.h"
#include "door/wall_store.h"
#include "door_on_socket.h"
#include "sample_data.h"
#include "tools/node_files.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string mode;
  std::string door = QUIPWALL_BIN;
  std::string art = std::string(QUIP_SOURCE_DIR) + "/door/art/quipwall.ANS";
  size_t artBytes = 0;  // 0: use `art`
  bool avatar = false;
  bool avatarArt = false;  // the generated picture is AVATAR (quipwall.AVT)
  int runs = 31;
  int rounds = 5;
  size_t keys = 50000;
  double seconds = 20;
  std::vector<std::string> wrap;
  std::string during;
  bool keep = false;
};

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The node: the door program with its files beside it, and the host's files.
std::string MakeNode(const Options& o) {
  NodeContents contents;
  contents.door = o.door;
  contents.art = o.art;
  contents.artBytes = o.artBytes;
  contents.avatarArt = o.avatarArt;
  contents.avatar = o.avatar;
  return ::MakeNode("/tmp/quipnode", contents);
}

struct Door {
  pid_t pid = -1;
  int fd = -1;  // the caller's end of the line
  Clock::time_point started;
  std::string node;
};

// Runs args in dir with a connected socket on descriptor 3, as a host starts
// a door; the door and the anchors alike.
Door StartOnSocket(std::vector<std::string> args, const std::string& node) {
  Door d;
  d.node = node;
  d.started = Clock::now();
  const ProgramOnSocket p = ::StartOnSocket(std::move(args), node);
  d.pid = p.pid;
  d.fd = p.fd;
  return d;
}

Door StartDoor(const Options& o, const std::string& node) {
  std::vector<std::string> args = o.wrap;
  args.push_back(node + "quipwall");
  args.push_back("1");
  args.push_back("--socket");
  args.push_back("3");
  return StartOnSocket(args, node);
}

// What the caller has received: a byte count and the text, or only its last
// bytes when the text is large.
struct Received {
  size_t total = 0;
  std::string text;
  bool keepAll = true;
  bool closed = false;
  std::string watch;  // with keepAll off: seen once this has arrived
  bool seen = false;
};

// One read, waiting up to waitMs; false when nothing came.
bool ReadSome(Door& d, Received& r, int waitMs) {
  pollfd p{d.fd, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return false;
  static char buf[1 << 20];
  const ssize_t n = read(d.fd, buf, sizeof buf);
  if (n <= 0) {
    r.closed = true;
    return false;
  }
  r.total += static_cast<size_t>(n);
  r.text.append(buf, static_cast<size_t>(n));
  if (!r.watch.empty() && r.text.find(r.watch) != std::string::npos) r.seen = true;
  if (!r.keepAll && r.text.size() > 4096) r.text.erase(0, r.text.size() - 64);
  return true;
}

bool WaitFor(Door& d, Received& r, const std::string& text, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (r.text.find(text) == std::string::npos) {
    if (r.closed || Clock::now() > deadline) return false;
    ReadSome(d, r, 20);
  }
  return true;
}

// Reads until nothing has come for quietMs.
void WaitQuiet(Door& d, Received& r, int quietMs, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto last = Clock::now();
  while (Clock::now() < deadline && !r.closed) {
    if (ReadSome(d, r, 10)) last = Clock::now();
    if (MsSince(last) >= quietMs) return;
  }
  BenchFail("the door did not go quiet");
}

void Type(Door& d, const std::string& keys) {
  if (write(d.fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) BenchFail("write to the door");
}

struct Ended {
  int status = -1;
  rusage usage{};
};

// Hangs up and waits for the door to end.
Ended HangUp(Door& d) {
  close(d.fd);
  d.fd = -1;
  Ended e;
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  for (;;) {
    const pid_t r = wait4(d.pid, &e.status, WNOHANG, &e.usage);
    if (r == d.pid) break;
    if (Clock::now() > deadline) {
      kill(d.pid, SIGKILL);
      wait4(d.pid, &e.status, 0, &e.usage);
      BenchFail("the door did not end after the hang-up");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return e;
}

double CpuMs(const rusage& u) {
  auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
  };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// The door itself: the child, or under a wrapper the process running the
// node's copy of the program.
pid_t DoorPid(const Door& d) {
  char real[PATH_MAX];
  if (!realpath((d.node + "quipwall").c_str(), real)) return d.pid;
  const std::string want = real;
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (DIR* proc = opendir("/proc")) {
      while (dirent* e = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        char exe[PATH_MAX];
        const ssize_t n = readlink(("/proc/" + std::string(e->d_name) + "/exe").c_str(), exe, sizeof exe - 1);
        if (n > 0 && std::string(exe, static_cast<size_t>(n)) == want) {
          closedir(proc);
          return pid;
        }
      }
      closedir(proc);
    }
    if (d.pid > 0 && kill(d.pid, 0) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return d.pid;
}

// Nanoseconds the process has run on a CPU (user and system), from the
// scheduler's own count; the tick-based utime + stime when that is missing.
long long CpuNs(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  if (sched >> ns) return ns;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return (utime + stime) * (1000000000LL / sysconf(_SC_CLK_TCK));
}

// How many times the process has gone to sleep of its own accord.
long Sleeps(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  return -1;
}

// The door's peak resident set since its exec, in KiB (VmHWM). The rusage
// of a child counts the caller's own pages from before the exec as well.
long PeakRssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

void Print(const char* name, double value, const char* unit) { std::printf("%s: %.3f %s\n", name, value, unit); }

const std::string kWallDrawn = "QUiT";

double Median(std::vector<double> v) { return v.empty() ? -1 : Percentile(std::move(v), 0.5); }

std::string AnchorBin() { return SPEED_ANCHOR_BIN; }

// One exec to the wall drawn: the program's wall-clock time to it, its CPU
// time and peak resident set then, and its CPU time from exec to the end
// after the hang-up (which takes in the door's way out).
struct StartFigures {
  double ms = 0;
  double cpuToWallMs = 0;
  double cpuMs = 0;
  long hwmKiB = 0;
  long maxRssKiB = 0;
};

StartFigures StartOnce(Door d) {
  Received r;
  if (!WaitFor(d, r, kWallDrawn, 10000)) BenchFail("no wall within 10 s; see " + d.node + "QUIPWALL.LOG");
  StartFigures f;
  f.ms = MsSince(d.started);
  const pid_t pid = DoorPid(d);
  f.cpuToWallMs = static_cast<double>(CpuNs(pid)) / 1e6;
  f.hwmKiB = PeakRssKiB(pid);
  const Ended e = HangUp(d);
  f.cpuMs = CpuMs(e.usage);
  f.maxRssKiB = e.usage.ru_maxrss;
  return f;
}

// What the door sends until it waits for the first key: the screen a bare
// door writes in its place.
std::string WallScreenBytes(const Options& o, const std::string& node) {
  Door d = StartDoor(o, node);
  Received r;
  if (!WaitFor(d, r, kWallDrawn, 10000)) BenchFail("no wall within 10 s; see " + node + "QUIPWALL.LOG");
  WaitQuiet(d, r, 300, 5000);
  HangUp(d);
  return r.text;
}

// The door's start-up beside speed_anchor's bare C door writing the same
// screen to the same kind of socket, the two runs taken in turn.
void Startup(const Options& o) {
  const std::string node = MakeNode(o);
  const std::string screen = node + "wall-screen.bin";
  WriteAll(screen, WallScreenBytes(o, node));
  std::vector<double> ms, cpu, toWall, hwm, bareMs, bareCpu, bareToWall, bareHwm;
  long maxRss = 0, maxHwm = 0;
  for (int i = 0; i < o.runs; ++i) {
    const StartFigures f = StartOnce(StartDoor(o, node));
    ms.push_back(f.ms);
    cpu.push_back(f.cpuMs);
    toWall.push_back(f.cpuToWallMs);
    hwm.push_back(static_cast<double>(f.hwmKiB) / 1024.0);
    maxHwm = std::max(maxHwm, f.hwmKiB);
    maxRss = std::max(maxRss, f.maxRssKiB);
    Door bare = StartOnSocket({AnchorBin(), "door", screen}, "/");
    bare.node = node;
    const StartFigures b = StartOnce(bare);
    bareMs.push_back(b.ms);
    bareCpu.push_back(b.cpuMs);
    bareToWall.push_back(b.cpuToWallMs);
    bareHwm.push_back(static_cast<double>(b.hwmKiB) / 1024.0);
  }
  std::printf("runs: %d\n", o.runs);
  std::printf("screen_bytes: %zu\n", ReadAll(screen).size());
  Print("startup_median", Percentile(ms, 0.5), "ms");
  Print("startup_min", Percentile(ms, 0), "ms");
  Print("startup_p90", Percentile(ms, 0.9), "ms");
  Print("startup_max", Percentile(ms, 1), "ms");
  Print("cpu_per_run_median", Percentile(cpu, 0.5), "ms (user+sys, start to hang-up)");
  Print("peak_rss_max", static_cast<double>(maxHwm) / 1024.0, "MiB (VmHWM, wall drawn, over the runs)");
  Print("ru_maxrss_max", static_cast<double>(maxRss) / 1024.0, "MiB (wait4, counts the caller's pages before exec)");
  Print("bare_startup_median", Median(bareMs), "ms (speed_anchor door: the same screen, C library only)");
  Print("bare_cpu_per_run_median", Median(bareCpu), "ms (user+sys, start to hang-up)");
  Print("cpu_to_wall_median", Median(toWall), "ms (user+sys, exec to the wall drawn)");
  Print("bare_cpu_to_wall_median", Median(bareToWall), "ms (user+sys, exec to the screen written)");
  Print("peak_rss_median", Median(hwm), "MiB (VmHWM, wall drawn)");
  Print("bare_peak_rss_median", Median(bareHwm), "MiB (VmHWM, screen written)");
  Print("startup_cpu_ratio", Median(toWall) / Median(bareToWall), "x the bare door's CPU to its screen (medians)");
  Print("cpu_per_run_ratio", Median(cpu) / Median(bareCpu), "x the bare door's CPU, start to hang-up (medians)");
  Print("peak_rss_ratio", Median(hwm) / Median(bareHwm), "x the bare door's peak RSS (medians)");
  if (!o.keep) std::system(("rm -rf '" + node + "'").c_str());
}

// Measures the door's CPU over the idle window while the caller drains
// whatever it draws (the spinners) and types nothing.
// From the wall's menu into line entry: Right to HANDLE, then Enter. The
// spinners stop in line entry: a second without output means the door is
// waiting for the first typed key.
void OpenEntry(Door& d, Received& r) {
  Type(d, "\x1b[C");  // Right: from QUIT round to HANDLE
  if (!WaitFor(d, r, "   HANDLE   ", 5000)) BenchFail("the menu did not move");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Type(d, "\r");
  WaitQuiet(d, r, 1000, 10000);
}

void IdleWindow(const Options& o, Door& d, Received& r) {
  const pid_t pid = DoorPid(d);
  pid_t during = -1;
  if (!o.during.empty()) {
    std::string cmd = o.during;
    for (size_t at; (at = cmd.find("{pid}")) != std::string::npos;) cmd.replace(at, 5, std::to_string(pid));
    during = fork();
    if (during == 0) {
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  const size_t before = r.total;
  const long wakes0 = Sleeps(pid);
  const long long cpu0 = CpuNs(pid);
  const auto t0 = Clock::now();
  const auto end = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  while (Clock::now() < end && !r.closed) ReadSome(d, r, 50);
  const long long cpu1 = CpuNs(pid);
  const long wakes1 = Sleeps(pid);
  const double wallMs = MsSince(t0);
  if (r.closed) BenchFail("the door hung up during the idle window");
  if (during > 0) waitpid(during, nullptr, 0);
  const double cpuMs = static_cast<double>(cpu1 - cpu0) / 1e6;
  Print("window", wallMs / 1000.0, "s");
  Print("cpu_in_window", cpuMs, "ms (user+sys)");
  Print("cpu_share", 100.0 * cpuMs / wallMs, "% of wall-clock time");
  std::printf("bytes_drawn_in_window: %zu\n", r.total - before);
  Print("wakes_per_second", static_cast<double>(wakes1 - wakes0) * 1000.0 / wallMs,
        "(times it slept and woke, voluntary context switches)");
}

void Idle(const Options& o, bool inEntry) {
  const std::string node = MakeNode(o);
  Door d = StartDoor(o, node);
  Received r;
  if (!WaitFor(d, r, kWallDrawn, 10000)) BenchFail("no wall within 10 s");
  if (inEntry) {
    r.text.clear();
    OpenEntry(d, r);
  } else {
    WaitQuiet(d, r, 0, 1000);
  }
  IdleWindow(o, d, r);
  if (inEntry) {
    r.text.clear();
    Type(d, "x");
    if (!WaitFor(d, r, "x", 3000)) BenchFail("line entry did not echo a key");
    Type(d, "\x1b");
    if (!WaitFor(d, r, kWallDrawn, 5000)) BenchFail("Esc did not return to the wall");
    std::printf("line_entry_checked: yes (a typed key echoed, Esc back to the wall)\n");
  }
  const long hwm = PeakRssKiB(DoorPid(d));
  const Ended e = HangUp(d);
  Print("door_cpu_whole_run", CpuMs(e.usage), "ms (user+sys, start to end)");
  Print("peak_rss", static_cast<double>(hwm) / 1024.0, "MiB (VmHWM)");
  if (!o.keep) std::system(("rm -rf '" + node + "'").c_str());
}

void Output(const Options& o) {
  Options withArt = o;
  if (withArt.artBytes == 0) withArt.artBytes = 4u << 20;
  const std::string node = MakeNode(withArt);
  Door d = StartDoor(withArt, node);
  Received r;
  r.keepAll = false;
  r.watch = kWallDrawn;
  double artMs = -1;
  const auto deadline = Clock::now() + std::chrono::seconds(600);
  while (!r.seen) {
    if (r.closed || Clock::now() > deadline) BenchFail("the wall never came after the picture");
    if (ReadSome(d, r, 100) && artMs < 0 && r.total >= withArt.artBytes) artMs = MsSince(d.started);
  }
  const double wallMs = MsSince(d.started);
  const long hwm = PeakRssKiB(DoorPid(d));
  const Ended e = HangUp(d);
  const double mib = static_cast<double>(withArt.artBytes) / (1024.0 * 1024.0);
  std::printf("picture_bytes: %zu\n", withArt.artBytes);
  std::printf("received_bytes: %zu\n", r.total);
  Print("exec_to_picture_received", artMs, "ms");
  Print("exec_to_wall_drawn", wallMs, "ms");
  Print("throughput", mib / (artMs / 1000.0), "MiB/s (picture bytes / exec to picture received)");
  Print("door_cpu", CpuMs(e.usage), "ms (user+sys)");
  Print("door_user",
        static_cast<double>(e.usage.ru_utime.tv_sec) * 1000.0 + static_cast<double>(e.usage.ru_utime.tv_usec) / 1000.0,
        "ms");
  Print("door_sys",
        static_cast<double>(e.usage.ru_stime.tv_sec) * 1000.0 + static_cast<double>(e.usage.ru_stime.tv_usec) / 1000.0,
        "ms");
  Print("peak_rss", static_cast<double>(hwm) / 1024.0, "MiB (VmHWM)");
  if (!o.keep) std::system(("rm -rf '" + node + "'").c_str());
}

// ------------------------------------------------------------ the ratios

// One display timed from the caller's side: the picture's first byte
// received to its last.
struct DisplayTiming {
  double ms = -1;
  double MiBps(size_t bytes) const { return static_cast<double>(bytes) / (1024.0 * 1024.0) / (ms / 1000.0); }
};

// Reads what `d` sends until `bytes` bytes from the first occurrence of
// `start` have come (`start` empty: from the first byte), then until `end`
// has come after them (empty: until the far end hangs up).
DisplayTiming TimeDisplay(Door& d, const std::string& start, size_t bytes, const std::string& end) {
  static char buf[1 << 20];
  std::string head;                 // what came before the picture was found, and its start
  size_t from = std::string::npos;  // the picture's first byte in the stream
  size_t total = 0;
  Clock::time_point t0{};
  DisplayTiming t;
  std::string tail;
  const auto deadline = Clock::now() + std::chrono::seconds(300);
  for (;;) {
    if (Clock::now() > deadline) BenchFail("the display did not end within 300 s");
    pollfd p{d.fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(d.fd, buf, sizeof buf);
    if (n <= 0) {
      if (t.ms < 0 || !end.empty()) BenchFail("the far end hung up before the end of the picture");
      return t;
    }
    const auto now = Clock::now();
    total += static_cast<size_t>(n);
    if (from == std::string::npos) {
      head.append(buf, static_cast<size_t>(n));
      const size_t at = start.empty() ? 0 : head.find(start);
      if (at == std::string::npos) continue;
      from = total - head.size() + at;
      t0 = now;
    }
    if (t.ms < 0 && total >= from + bytes) {
      t.ms = std::chrono::duration<double, std::milli>(now - t0).count();
      if (end.empty()) continue;
    }
    if (t.ms >= 0 && !end.empty()) {
      tail.append(buf, static_cast<size_t>(n));
      if (tail.find(end) != std::string::npos) return t;
      if (tail.size() > 4096) tail.erase(0, tail.size() - 64);
    }
  }
}

// The copy: speed_anchor writing the picture file through the socketpair.
DisplayTiming TimeCopy(const std::string& file, size_t bytes) {
  Door a = StartOnSocket({AnchorBin(), "copy", file}, "/");
  const DisplayTiming t = TimeDisplay(a, "", bytes, "");
  close(a.fd);
  waitpid(a.pid, nullptr, 0);
  return t;
}

// The door's display of its node's picture, which starts with `start`.
DisplayTiming TimeDoor(const Options& o, const std::string& node, const std::string& start, size_t bytes) {
  Door d = StartDoor(o, node);
  const DisplayTiming t = TimeDisplay(d, start, bytes, kWallDrawn);
  const Ended e = HangUp(d);
  if (!WIFEXITED(e.status)) BenchFail("the door did not end normally");
  return t;
}

struct Kind {
  const char* name;
  Options options;
  std::string node, picture;
  std::vector<double> mibps;
};

Kind MakeKind(const char* name, const Options& o, bool avatar) {
  Kind k{name, o, {}, {}, {}};
  if (k.options.artBytes == 0) k.options.artBytes = 4u << 20;
  k.options.avatar = avatar;
  k.options.avatarArt = avatar;
  k.node = MakeNode(k.options);
  k.picture = k.node + (avatar ? "quipwall.AVT" : "quipwall.ANS");
  return k;
}

// The door's displays beside the copy, taken in turn so that a busy moment
// of the machine falls on all of them alike.
void OutputRatios(const Options& o, bool withAvatar) {
  std::vector<Kind> kinds;
  kinds.push_back(MakeKind("ansi", o, false));
  if (withAvatar) kinds.push_back(MakeKind("avatar", o, true));
  const size_t bytes = kinds[0].options.artBytes;
  std::vector<double> copy;
  for (int round = 0; round < o.rounds; ++round) {
    copy.push_back(TimeCopy(kinds[0].picture, bytes).MiBps(bytes));
    for (Kind& k : kinds) {
      const std::string picture = ReadAll(k.picture);
      k.mibps.push_back(TimeDoor(k.options, k.node, picture.substr(0, 16), bytes).MiBps(bytes));
    }
    std::printf("round %d: copy %.1f MiB/s", round + 1, copy.back());
    for (const Kind& k : kinds) std::printf(", %s %.1f MiB/s", k.name, k.mibps.back());
    std::printf("\n");
  }
  std::printf("picture_bytes: %zu\n", bytes);
  std::printf("rounds: %d\n", o.rounds);
  Print("copy_median", Median(copy), "MiB/s (speed_anchor, 4 KiB writes into a socketpair)");
  for (const Kind& k : kinds) {
    const std::string name = std::string(k.name) + "_median";
    Print(name.c_str(), Median(k.mibps), "MiB/s (the door's display, first byte to last)");
  }
  Print("output_ratio", Median(kinds[0].mibps) / Median(copy), "x the copy (ANSI display)");
  if (withAvatar) {
    Print("avatar_ratio", Median(kinds[1].mibps) / Median(kinds[0].mibps), "x the ANSI display");
    Print("avatar_vs_copy", Median(kinds[1].mibps) / Median(copy), "x the copy");
  }
  if (!o.keep)
    for (const Kind& k : kinds) std::system(("rm -rf '" + k.node + "'").c_str());
}

// The idle wall screen beside the bare poll loop, both over the same windows.
void IdleRatio(const Options& o) {
  const std::string node = MakeNode(o);
  Door d = StartDoor(o, node);
  Received r;
  if (!WaitFor(d, r, kWallDrawn, 10000)) BenchFail("no wall within 10 s");
  WaitQuiet(d, r, 0, 1000);
  Door a = StartOnSocket({AnchorBin(), "poll"}, "/");
  const pid_t door = DoorPid(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<double> doorMs, pollMs, ratios;
  for (int round = 0; round < o.rounds; ++round) {
    const long long d0 = CpuNs(door), a0 = CpuNs(a.pid);
    const auto t0 = Clock::now();
    const auto end = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    while (Clock::now() < end && !r.closed) ReadSome(d, r, 50);
    const long long d1 = CpuNs(door), a1 = CpuNs(a.pid);
    if (r.closed) BenchFail("the door hung up during the idle window");
    const double seconds = MsSince(t0) / 1000.0;
    doorMs.push_back(static_cast<double>(d1 - d0) / 1e6 / seconds);
    pollMs.push_back(static_cast<double>(a1 - a0) / 1e6 / seconds);
    ratios.push_back(doorMs.back() / pollMs.back());
    std::printf("round %d: door %.3f ms/s, poll loop %.3f ms/s, ratio %.2f\n", round + 1, doorMs.back(), pollMs.back(),
                ratios.back());
  }
  close(a.fd);
  waitpid(a.pid, nullptr, 0);
  HangUp(d);
  std::printf("rounds: %d of %.1f s\n", o.rounds, o.seconds);
  Print("door_cpu_median", Median(doorMs), "ms of CPU a second (the wall screen, caller silent)");
  Print("poll_loop_cpu_median", Median(pollMs), "ms of CPU a second (speed_anchor poll, 18.2 Hz)");
  Print("idle_ratio", Median(doorMs) / Median(pollMs), "x the poll loop (medians)");
  if (!o.keep) std::system(("rm -rf '" + node + "'").c_str());
}

// ------------------------------------------------------------ key floods

// Sends all of `keys` while reading what the door draws (a door blocked on a
// full socket would never take the rest).
void Flood(Door& d, Received& r, const std::string& keys) {
  size_t sent = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(300);
  while (sent < keys.size()) {
    if (r.closed || Clock::now() > deadline) BenchFail("the door stopped taking keys");
    pollfd p{d.fd, POLLIN | POLLOUT, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    if (p.revents & POLLIN) ReadSome(d, r, 0);
    if (p.revents & POLLOUT) {
      const ssize_t n = send(d.fd, keys.data() + sent, keys.size() - sent, MSG_DONTWAIT);
      if (n > 0) sent += static_cast<size_t>(n);
    }
  }
}

// The door at its menu (atEntry false) or inside line entry, quiet.
Door DoorWaitingAt(const Options& o, const std::string& node, bool atEntry, Received& r) {
  Door d = StartDoor(o, node);
  r.keepAll = false;
  if (!WaitFor(d, r, kWallDrawn, 10000)) BenchFail("no wall within 10 s; see " + node + "QUIPWALL.LOG");
  r.text.clear();
  if (atEntry) {
    OpenEntry(d, r);
  } else {
    WaitQuiet(d, r, 300, 5000);
  }
  return d;
}

struct FloodFigures {
  double cpuMs = 0;
  double wallMs = 0;
};

// One flood of o.keys printable keys and the key that shows they were all
// taken (Esc at the line entry, back to the wall; Right at the menu, to
// HANDLE): the door's CPU time from the first key sent to that.
FloodFigures FloodOnce(const Options& o, const std::string& node, bool atEntry) {
  Received r;
  Door d = DoorWaitingAt(o, node, atEntry, r);
  const pid_t pid = DoorPid(d);
  std::string keys(o.keys, 'x');
  keys += atEntry ? "\x1b" : "\x1b[C";
  const std::string done = atEntry ? kWallDrawn : "   HANDLE   ";
  r.text.clear();
  r.watch = done;
  r.seen = false;
  const long long cpu0 = CpuNs(pid);
  const auto t0 = Clock::now();
  Flood(d, r, keys);
  const auto deadline = Clock::now() + std::chrono::seconds(300);
  while (!r.seen) {
    if (r.closed || Clock::now() > deadline) BenchFail("the door did not show that it took the flood");
    ReadSome(d, r, 50);
  }
  FloodFigures f{static_cast<double>(CpuNs(pid) - cpu0) / 1e6, MsSince(t0)};
  HangUp(d);
  return f;
}

void PrintFlood(const char* where, const FloodFigures& f) {
  Print((std::string(where) + "_cpu").c_str(), f.cpuMs, "ms (user+sys, first key to the flood taken)");
  Print((std::string(where) + "_time").c_str(), f.wallMs, "ms (wall-clock, the same span)");
}

void FloodScene(const Options& o, bool atEntry) {
  const std::string node = MakeNode(o);
  std::printf("keys: %zu\n", o.keys);
  PrintFlood(atEntry ? "entry" : "menu", FloodOnce(o, node, atEntry));
  if (!o.keep) std::system(("rm -rf '" + node + "'").c_str());
}

// The same flood at the line entry and at the menu, in turn.
void FloodRatio(const Options& o) {
  const std::string node = MakeNode(o);
  std::vector<double> entry, menu, entryMs, menuMs;
  for (int round = 0; round < o.rounds; ++round) {
    const FloodFigures m = FloodOnce(o, node, false);
    const FloodFigures e = FloodOnce(o, node, true);
    menu.push_back(m.cpuMs);
    menuMs.push_back(m.wallMs);
    entry.push_back(e.cpuMs);
    entryMs.push_back(e.wallMs);
    std::printf("round %d: menu %.1f ms CPU in %.0f ms, entry %.1f ms CPU in %.0f ms\n", round + 1, m.cpuMs, m.wallMs,
                e.cpuMs, e.wallMs);
  }
  std::printf("keys: %zu\n", o.keys);
  std::printf("rounds: %d\n", o.rounds);
  Print("menu_cpu_median", Median(menu), "ms (user+sys, the flood at the menu)");
  Print("entry_cpu_median", Median(entry), "ms (user+sys, the flood at the line entry)");
  Print("menu_time_median", Median(menuMs), "ms (wall-clock)");
  Print("entry_time_median", Median(entryMs), "ms (wall-clock)");
  Print("flood_ratio", Median(entry) / Median(menu), "x the menu's CPU (medians)");
  if (!o.keep) std::system(("rm -rf '" + node + "'").c_str());
}

std::vector<std::string> SplitBlanks(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

void Usage() {
  std::fprintf(stderr,
               "usage: door_caller startup|idle-wall|idle-entry|output|output-ratio|avatar-ratio|idle-ratio|\n"
               "       flood-entry|flood-menu|flood\n"
               "       [--door PATH] [--art FILE | --no-art] [--art-bytes N] [--avatar] [--avatar-art]\n"
               "       [--runs N] [--rounds N] [--seconds S] [--keys N] [--wrap 'CMD ARGS']\n"
               "       [--during 'SHELL CMD with {pid}'] [--keep]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc < 2) Usage();
  Options o;
  o.mode = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (a == "--door") {
      o.door = value();
    } else if (a == "--art") {
      o.art = value();
    } else if (a == "--no-art") {
      o.art.clear();
    } else if (a == "--art-bytes") {
      o.artBytes = std::strtoull(value().c_str(), nullptr, 0);
    } else if (a == "--avatar") {
      o.avatar = true;
    } else if (a == "--avatar-art") {
      o.avatarArt = true;
    } else if (a == "--runs") {
      o.runs = std::max(1, std::atoi(value().c_str()));
    } else if (a == "--rounds") {
      o.rounds = std::max(1, std::atoi(value().c_str()));
    } else if (a == "--keys") {
      o.keys = std::strtoull(value().c_str(), nullptr, 0);
    } else if (a == "--seconds") {
      o.seconds = std::atof(value().c_str());
    } else if (a == "--wrap") {
      o.wrap = SplitBlanks(value());
    } else if (a == "--during") {
      o.during = value();
    } else if (a == "--keep") {
      o.keep = true;
    } else {
      Usage();
    }
  }
  if (o.mode == "startup") {
    Startup(o);
  } else if (o.mode == "idle-wall") {
    Idle(o, false);
  } else if (o.mode == "idle-entry") {
    Idle(o, true);
  } else if (o.mode == "output") {
    Output(o);
  } else if (o.mode == "output-ratio") {
    OutputRatios(o, false);
  } else if (o.mode == "avatar-ratio") {
    OutputRatios(o, true);
  } else if (o.mode == "idle-ratio") {
    IdleRatio(o);
  } else if (o.mode == "flood-entry") {
    FloodScene(o, true);
  } else if (o.mode == "flood-menu") {
    FloodScene(o, false);
  } else if (o.mode == "flood") {
    FloodRatio(o);
  } else {
    Usage();
  }
  return 0;
}
