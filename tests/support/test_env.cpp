/*
 * Holds one process-wide test bench driven by the manual clock. A reset blanks the console,
 * keyboard, schedule and kit state and installs IdleHook; from then on an idle call of the
 * platform turns the tick counter into milliseconds and fires the scheduled keys or checks that
 * have come due. Starting a session builds on that reset: it writes host files through nodefiles
 * and points RA at them before calling DoorInit. Schedule, clock values and the wait counter are
 * plain globals, so tests use them one after another, each beginning with a reset; only the making
 * of scratch directories takes a lock.
 */
#include "test_env.h"

#include <dirent.h>
#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/output/display_file.h"
#include "kit/output/output_channel.h"
#include "kit/output/screen_writer.h"
#include "kit/session/hotkeys.h"
#include "kit/session/key_input.h"
#include "kit/session/node_activity.h"
#include "kit/session/session_end.h"
#include "kit/session/session_services.h"
#include "kit/session/startup.h"
#include "kit/session/status_line.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/halt.h"
#include "platform/host_options.h"
#include "platform/keyboard.h"
#include "platform/wait.h"
#include "tools/node_files.h"

namespace {
struct Scheduled {
  unsigned long atMs;
  std::string keys;
  bool sent;
  // Null for an entry that types its keys; otherwise IdleHook calls this and ignores keys.
  void (*check)();
};
std::vector<Scheduled> schedule;
// Clock reading at the reset. The atMs of an entry counts from here, so 1500 means 10:00:01.5 on
// the manual clock.
unsigned long startMs = 0;
unsigned long nowMs = 0;

bool waitsJump = false;
unsigned long clockMovingWaits = 0;

// The ms from which IdleHook takes a tick to start.
unsigned long HookMsOfTick(uint64_t tick) { return static_cast<unsigned long>(tick * 10000 / 182); }

// Ticks from now to the first at which IdleHook fires a pending event.
uint32_t TicksToNextEvent() {
  const uint32_t now = TickCount();
  uint32_t best = UINT32_MAX;
  for (const Scheduled& s : schedule) {
    if (s.sent) continue;
    const unsigned long want = startMs + s.atMs;
    // The division rounds down, so the loop below moves on to the first tick that IdleHook would
    // not find early. For want 100 this gives tick 1, which starts at 54 ms, then tick 2 at 109
    // ms.
    uint64_t tick = static_cast<uint64_t>(want) * 182 / 10000;
    while (HookMsOfTick(tick) < want) ++tick;
    // An overdue event still needs one hook call to fire, hence one tick and not zero.
    if (tick <= now) return 1;
    best = std::min<uint32_t>(best, static_cast<uint32_t>(tick - now));
  }
  return best;
}

void IdleHook() {
  ++clockMovingWaits;
  nowMs = HookMsOfTick(TickCount());
  for (Scheduled& s : schedule)
    if (!s.sent && nowMs >= startMs + s.atMs) {
      // Marked before the action runs, so a check that itself waits and comes back into this hook
      // is not fired twice.
      s.sent = true;
      if (s.check) {
        s.check();
      } else {
        KeyboardPush(s.keys);
      }
    }
}
}  // namespace

namespace {
std::vector<std::string> scratchDirs;
pid_t scratchOwner = 0;

// nftw stops its walk at the first non-zero result, so a failed remove leaves the rest of that
// tree.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void RemoveScratchDirs() {
  if (getpid() != scratchOwner) return;  // a forked child leaves them to the test
  // FTW_DEPTH visits contents before their directory, since remove only takes an empty one;
  // FTW_PHYS removes a symbolic link itself and does not follow it.
  for (const std::string& d : scratchDirs) nftw(d.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}
// Every end of the program goes through here in tests. A death test's child
// ends as the program would; anywhere else an end would let the test program
// exit with code 0, which reads as a pass, so it fails loudly instead.
void TestExitHandler() {
  if (::testing::internal::InDeathTestChild()) {
    DoorExitHandler();
    return;
  }
  std::fprintf(stderr, "the program ended (code %d) in the middle of a test\n", ProgramExit.code);
  // _Exit skips the atexit handlers, so the scratch directories of a failed run stay on disk.
  std::_Exit(1);
}

}  // namespace

std::string MakeScratchDir() {
  // Tests that run several programs at once make directories from threads.
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  // The first directory registers the cleanup, once, and records which process may do it.
  if (scratchDirs.empty()) {
    scratchOwner = getpid();
    std::atexit(RemoveScratchDirs);
  }
  std::string tmpl = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/quiptest.XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  // mkdtemp fills in the X characters in place and needs a writable, terminated buffer.
  buf.push_back('\0');
  char* d = mkdtemp(buf.data());
  // The fallback is not entered in scratchDirs, because the cleanup would otherwise delete all of
  // /tmp.
  if (!d) return "/tmp/";
  scratchDirs.push_back(d);
  return std::string(d) + "/";
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::set<std::string> DirectoryNames(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

int CountLines(const std::string& bytes) {
  int lines = 0;
  for (char c : bytes) lines += c == '\n';
  return lines;
}

TestEnv ResetTestPlatform() {
  TestEnv env{MakeScratchDir()};
  ConsoleReset();
  KeyboardReset();
  ClearScheduledKeys();
  ClockUseManual(10UL * 3600 * 1000);  // 10:00:00
  // Must equal the start given to ClockUseManual, or scheduled events would fire early or late.
  startMs = 10UL * 3600 * 1000;
  PlatformSetIdleHook(IdleHook);
  LetWaitsJump(false);
  clockMovingWaits = 0;
  ResetKeyInput();
  ResetCom();
  ResetDisplayFile();
  // Replaced as a whole before the three directories are set below, which it would otherwise wipe.
  ThisHost().info = SessionInfo{};
  HostOptions = HostOptionValues{};
  ResetActivityFiles();
  ThisHost().info.HomeDir = env.dir;
  ThisHost().info.StartDir = env.dir;
  ThisHost().info.StartCwd = env.dir;
  ConnectOutputToSession(ThisSession());
  InstallDefaultHotkeys();
  RestoreConsoleStreams();
  AtProgramExit(TestExitHandler);
  // An earlier StartTestSession in this process may have left RA pointing at its own host
  // directory.
  unsetenv("RA");
  return env;
}

TestEnv StartTestSession() {
  TestEnv env = ResetTestPlatform();
  // A local caller on a single-line host whose files live in host/ below the
  // scratch directory (found through RA), logging beside the door.
  std::string error;
  nodefiles::Settings settings;
  const std::string host = env.dir + "host/";
  if (!nodefiles::Set(settings, "multiline", "0", error) ||
      !nodefiles::Set(settings, "log", env.dir + "VESK.LOG", error) || !nodefiles::WriteNode(host, settings, error))
    ADD_FAILURE() << error;
  setenv("RA", host.c_str(), 1);
  DoorInit();
  // Wipes whatever the start has drawn, so the test begins on a blank screen.
  ConsoleReset();
  return env;
}

void ScheduleKeys(unsigned long atMs, const std::string& keys) {
  schedule.push_back(Scheduled{atMs, keys, false, nullptr});
}
// The check runs inside IdleHook's loop over the schedule, so it must not add or clear entries.
void ScheduleCheck(unsigned long atMs, void (*check)()) { schedule.push_back(Scheduled{atMs, {}, false, check}); }
void ClearScheduledKeys() { schedule.clear(); }

void LetWaitsJump(bool on) {
  waitsJump = on;
  // Without a callback the platform makes no jumps; TicksToNextEvent keeps a jump from passing
  // over a pending event.
  PlatformLetManualWaitsJump(on ? TicksToNextEvent : nullptr);
}
bool WaitsJump() { return waitsJump; }
unsigned long ClockMovingWaits() { return clockMovingWaits; }

std::string Utf8(char32_t c) {
  std::string s;
  AppendUtf8(s, c);
  return s;
}

std::string ScreenRow(int row) {
  std::string s;
  for (int c = 1; c <= kScreenCols; ++c) s += static_cast<char>(ConsoleGetCell(c, row).ch);
  return s;
}

unsigned char CellChar(int col, int row) { return ConsoleGetCell(col, row).ch; }
unsigned char CellAttr(int col, int row) { return ConsoleGetCell(col, row).attr; }
