// The real door with a remote caller: over a socket the host hands over, and
// over a pseudo-terminal, with a scripted caller on the other end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "platform/hostfs.h"
#include "support/caller_line.h"
#include "support/process_wait.h"
#include "support/run_program.h"
#include "support/test_env.h"
#include "tools/node_files.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string EmptyWall() {
  std::string s;
  for (int i = 0; i < 11; ++i) s += " \r\n(\r\n";
  return s;
}

enum class Line { Socket, Telnet, Pty };

struct Session {
  std::string dir;
  RunningProgram door;
  Caller caller;
};

Session Start(Line line) {
  Session s{MakeNodeDir(QUIPWALL_BIN, true, RemoteCallerSettings()), {}, {-1, {}}};
  if (line != Line::Pty) {
    int sv[2];
    // The caller's end must not leak into the door, or hanging it up would
    // leave the line open there.
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    s.door = StartProgram(
        s.dir + "quipwall", s.dir,
        {"1", line == Line::Telnet ? "--telnet" : "--socket", "3", "--screen-dump", s.dir + "screen.bin"}, sv[1]);
    close(sv[1]);
    s.caller.fd = sv[0];
  } else {
    int master = -1, slave = -1;
    char name[256];
    EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    s.door = StartProgram(s.dir + "quipwall", s.dir, {"--device", name, "1", "--screen-dump", s.dir + "screen.bin"});
    close(slave);
    s.caller.fd = master;
  }
  return s;
}

class RemoteDoor : public ::testing::TestWithParam<Line> {};

TEST_P(RemoteDoor, ACallerWritesALine) {
  Session s = Start(GetParam());
  ASSERT_TRUE(s.caller.WaitFor("QUiT", kSafetyNetMs)) << ReadFile(s.dir + "QUIPWALL.LOG");
  // An ANSI caller: colour and cursor codes arrive with the wall.
  EXPECT_NE(s.caller.received.find("\x1b["), std::string::npos);
  // The Remote Access host negotiated the telnet connection: the door asks
  // the client nothing.
  EXPECT_EQ(s.caller.received.find('\xFF'), std::string::npos);
  s.caller.received.clear();
  // A telnet client's negotiation on the way is taken out.
  if (GetParam() == Line::Telnet) s.caller.Type("\xFF\xFB\x18\xFF\xF1");
  // Each move is sent once the last one is on the caller's screen.
  s.caller.Type("\x1b[C");  // Right: QUIT wraps to HANDLE
  ASSERT_TRUE(s.caller.WaitFor("   HANDLE   ", kSafetyNetMs));
  s.caller.received.clear();
  s.caller.Type("\x1b[D");  // Left: back to QUIT ...
  ASSERT_TRUE(s.caller.WaitFor("    QUiT    ", kSafetyNetMs));
  s.caller.received.clear();
  s.caller.Type("\x1b[C");  // ... and to HANDLE again
  ASSERT_TRUE(s.caller.WaitFor("   HANDLE   ", kSafetyNetMs));
  s.caller.Type("\r");
  ASSERT_TRUE(WaitForDumpRow(s.dir + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
  s.caller.Type("Hi all\r");
  EXPECT_TRUE(s.caller.WaitForClose(kSafetyNetMs));
  ProgramRun run = FinishProgram(s.door, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0);
  const std::string wall = ReadFile(s.dir + "QUIPWALL.DAT");
  EXPECT_NE(wall.find("Countess \xE8 \r\n"), std::string::npos);
  const std::string log = ReadFile(s.dir + "QUIPWALL.LOG");
  EXPECT_NE(log.find("\xEDQUiPWALLER\xED Ada Lovelace wrote: Hi all\r\n"), std::string::npos) << log;
  const std::string record = ReadFile(HostNativePath(s.dir + "EXITINFO.BBS"));
  EXPECT_EQ(record.size(), 2363u);
  EXPECT_EQ(record[1307], 5);  // the time it was written back, HH:MM
  close(s.caller.fd);
}

TEST_P(RemoteDoor, HangingUpInTheMiddleOfALineEndsTheDoor) {
  Session s = Start(GetParam());
  ASSERT_TRUE(s.caller.WaitFor("QUiT", kSafetyNetMs));
  s.caller.ChooseHandle();
  ASSERT_TRUE(WaitForDumpRow(s.dir + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
  s.caller.Type("Half a li");
  // Hung up once the door has shown what was typed, behind the author.
  ASSERT_TRUE(WaitForDumpRow(s.dir + "screen.bin", 21, "Countess \xE8 Half a li", kSafetyNetMs));
  const std::string before = ReadFile(HostNativePath(s.dir + "EXITINFO.BBS"));
  close(s.caller.fd);
  // It ends by itself (FinishProgram would kill a door still running after
  // five seconds and report -1); how fast is for the benchmarks to say.
  ProgramRun run = FinishProgram(s.door, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(ReadFile(s.dir + "QUIPWALL.LOG").find(" RA01 Carrier lost.\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(s.dir + "QUIPWALL.DAT"), EmptyWall());
  const std::string after = ReadFile(HostNativePath(s.dir + "EXITINFO.BBS"));
  ASSERT_EQ(after.size(), 2363u);
  EXPECT_EQ(after[1307], 5);
  EXPECT_EQ(before[1307], 0);  // written back only at the end
}

std::string LineName(const ::testing::TestParamInfo<Line>& i) {
  const char* const names[] = {"Socket", "Telnet", "Pty"};
  return names[static_cast<int>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(Lines, RemoteDoor, ::testing::Values(Line::Socket, Line::Telnet, Line::Pty), LineName);

// At the wall screen, and in a line's entry, where the door sleeps until a
// key or the next minute.
TEST(RemoteSignals, HangUpAndTerminateEndThroughTheExitHandler) {
  for (const bool inEntry : {false, true})
    for (int signo : {SIGHUP, SIGTERM}) {
      SCOPED_TRACE(std::string(inEntry ? "line entry, " : "wall, ") + std::to_string(signo));
      Session s = Start(Line::Socket);
      ASSERT_TRUE(s.caller.WaitFor("QUiT", kSafetyNetMs));
      if (inEntry) {
        s.caller.ChooseHandle();
        ASSERT_TRUE(WaitForDumpRow(s.dir + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
        // The signal comes while the door sleeps in the entry.
        EXPECT_TRUE(WaitUntilAsleep(s.door.pid, kSafetyNetMs));
      }
      kill(s.door.pid, signo);
      ProgramRun run = FinishProgram(s.door, kSafetyNetMs);
      EXPECT_EQ(run.exitCode, 0);
      const bool logged = ReadFile(s.dir + "QUIPWALL.LOG").find(" Carrier lost.\r\n") != std::string::npos;
      EXPECT_EQ(logged, signo == SIGHUP);
      EXPECT_EQ(ReadFile(HostNativePath(s.dir + "EXITINFO.BBS"))[1307], 5);
      EXPECT_EQ(ReadFile(s.dir + "QUIPWALL.DAT"), EmptyWall());
      close(s.caller.fd);
    }
}

// Each emulation's caller gets the wall's background made for it, byte for
// byte, and the sysop's screen shows the same picture under the wall.
TEST(RemoteEmulations, EachCallerGetsItsOwnBackground) {
  const std::string art = std::string(QUIP_SOURCE_DIR) + "/door/art/";
  struct Case {
    const char* ansi;
    const char* avatar;
    const char* file;
  };
  const Case cases[] = {{"1", "0", "quipwall.ANS"}, {"0", "1", "quipwall.AVT"}, {"0", "0", "quipwall.ASC"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    nodefiles::Settings settings = RemoteCallerSettings();
    std::string error;
    ASSERT_TRUE(nodefiles::Set(settings, "ansi", c.ansi, error) && nodefiles::Set(settings, "avatar", c.avatar, error))
        << error;
    const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, settings, art);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    RunningProgram door =
        StartProgram(dir + "quipwall", dir, {"1", "--socket", "3", "--screen-dump", dir + "screen.bin"}, sv[1]);
    close(sv[1]);
    Caller caller{sv[0], {}};
    const std::string picture = ReadFile(art + c.file);
    ASSERT_TRUE(caller.WaitFor("QUiT", kSafetyNetMs));
    // A plain caller's cursor cannot move up: the door draws the whole screen
    // for them from the top, the picture's rows down to the menu bar's, each
    // as the file has it, with the wall (empty here) in place.
    const bool plainCaller = std::string(c.file) == "quipwall.ASC";
    size_t menuRow = 0;
    for (int r = 1; r < 23; ++r) menuRow = picture.find("\r\n", menuRow) + 2;
    EXPECT_NE(caller.received.find(plainCaller ? picture.substr(0, menuRow) : picture), std::string::npos);
    // The picture's title rows are the same on the sysop's screen as in the
    // plain picture's text.
    const std::string plain = ReadFile(art + "quipwall.ASC");
    ASSERT_TRUE(WaitForDumpRow(dir + "screen.bin", 23, "QUiT", kSafetyNetMs));
    const std::string dump = ReadFile(dir + "screen.bin");
    const size_t row5 = [&plain] {
      size_t at = 1;  // after the form feed
      for (int r = 1; r < 5; ++r) at = plain.find("\r\n", at) + 2;
      return at;
    }();
    const std::string text = plain.substr(row5, plain.find("\r\n", row5) - row5);
    EXPECT_EQ(DumpRow(dump, 5).substr(0, text.size()), text);
    caller.Type("\r");  // QUIT
    EXPECT_TRUE(caller.WaitForClose(kSafetyNetMs));
    EXPECT_EQ(FinishProgram(door, kSafetyNetMs).exitCode, 0);
    close(sv[0]);
  }
}

// The background is shown with the abort keys S and s: a caller who presses
// S while a long picture is still coming gets the wall at once, not the rest;
// also when the host started the door with signals blocked.
TEST(RemoteEmulations, PressingSCutsALongBackgroundShort) {
  std::string picture;
  for (int i = 0; picture.size() < 8u * 1024 * 1024; ++i)
    picture += "\x1b[1;3" + std::to_string(i % 8) + "m" + std::string(70, static_cast<char>('a' + i % 26)) + "\r\n";
  for (bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "signals blocked" : "signals as usual");
    const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, RemoteCallerSettings());
    WriteFile(dir + "quipwall.ANS", picture);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    sigset_t all, before;
    sigfillset(&all);
    if (blocked) sigprocmask(SIG_BLOCK, &all, &before);  // the door inherits the mask
    RunningProgram door = StartProgram(dir + "quipwall", dir, {"1", "--socket", "3"}, sv[1]);
    if (blocked) sigprocmask(SIG_SETMASK, &before, nullptr);
    close(sv[1]);
    Caller caller{sv[0], {}};
    ASSERT_TRUE(caller.WaitFor(std::string(70, 'z'), kSafetyNetMs));  // well under way
    caller.Type("S");
    ASSERT_TRUE(caller.WaitFor("QUiT", kSafetyNetMs));
    EXPECT_LT(caller.received.size(), picture.size() / 2);
    caller.Type("\r");  // QUIT
    EXPECT_TRUE(caller.WaitForClose(kSafetyNetMs));
    EXPECT_EQ(FinishProgram(door, kSafetyNetMs).exitCode, 0);
    close(sv[0]);
  }
}

// A caller hanging up at a random moment: while the background is drawn, on
// the wall screen, while typing, during the credit fade. Every run ends by
// itself with exit code 0, logs the carrier loss, writes the exit record back
// and leaves the wall whole. Runs go ten at a time; the seed is fixed so a
// failure can be run again.
// The slowest end after a hang-up, reported (not judged) for the record.
std::atomic<long> slowestEndMs{0};
void NoteEnd(Clock::duration d) {
  const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  long seen = slowestEndMs.load();
  while (ms > seen && !slowestEndMs.compare_exchange_weak(seen, ms)) {}
}

TEST(HangUpFaults, FiftyCallersHangUpAtRandomMoments) {
  std::mt19937 random(20261222);
  struct Plan {
    int scenario, delayMs;
  };
  std::vector<Plan> plans;
  for (int i = 0; i < 50; ++i) plans.push_back(Plan{i % 4, static_cast<int>(random() % 400)});
  auto runOne = [](Plan plan) {
    Session s = Start(Line::Socket);
    SCOPED_TRACE("scenario " + std::to_string(plan.scenario) + " after " + std::to_string(plan.delayMs) + " ms");
    if (plan.scenario == 0) {
      s.caller.WaitFor("\x1b[", 5000);  // the first codes of the screen
    } else {
      ASSERT_TRUE(s.caller.WaitFor("QUiT", kSafetyNetMs));
    }
    if (plan.scenario == 2) {  // typing a line
      s.caller.ChooseHandle();
      ASSERT_TRUE(WaitForDumpRow(s.dir + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
      s.caller.Type("typing away");
    }
    if (plan.scenario == 3) s.caller.Type("\r");  // QUIT: flash, then the fade
    std::this_thread::sleep_for(std::chrono::milliseconds(plan.scenario == 3 ? 100 + plan.delayMs / 2 : plan.delayMs));
    close(s.caller.fd);
    const auto hungUp = Clock::now();
    ProgramRun run = FinishProgram(s.door, kSafetyNetMs);
    NoteEnd(Clock::now() - hungUp);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(ReadFile(s.dir + "QUIPWALL.LOG").find(" Carrier lost.\r\n"), std::string::npos);
    const std::string record = ReadFile(HostNativePath(s.dir + "EXITINFO.BBS"));
    EXPECT_EQ(record.size(), 2363u);
    if (record.size() == 2363u) { EXPECT_EQ(record[1307], 5); }
    EXPECT_EQ(ReadFile(s.dir + "QUIPWALL.DAT"), EmptyWall());
  };
  const size_t kAtOnce = 5;
  for (size_t at = 0; at < plans.size(); at += kAtOnce) {
    std::vector<std::thread> batch;
    for (size_t i = at; i < at + kAtOnce && i < plans.size(); ++i) batch.emplace_back(runOne, plans[i]);
    for (std::thread& t : batch) t.join();
  }
  ::testing::Test::RecordProperty("slowest_end_ms", std::to_string(slowestEndMs.load()));
  std::printf("slowest end after a hang-up: %ld ms\n", slowestEndMs.load());
}

// The sysop's hotkeys, typed on the local keyboard (the door's standard
// input) while a caller is on the socket.
// Also after a caller's ESC [ with nothing more: that no longer pins the node.
TEST(SysopKeys, AltHHangsUp) {
  for (const char* typed : {"", "\x1b["}) {
    SCOPED_TRACE(*typed ? "after ESC [" : "on the wall screen");
    Session s = Start(Line::Socket);
    ASSERT_TRUE(s.caller.WaitFor("QUiT", kSafetyNetMs));
    s.caller.Type(typed);
    // Alt-H once the door has taken the caller's bytes.
    EXPECT_TRUE(WaitUntilPeerHasRead(s.caller.fd, kSafetyNetMs));
    TypeKeys(s.door, {{0, std::string("\0\x23", 2)}});
    EXPECT_TRUE(s.caller.WaitForClose(kSafetyNetMs));
    ProgramRun run = FinishProgram(s.door, kSafetyNetMs);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(ReadFile(s.dir + "QUIPWALL.LOG").find(" Carrier lost.\r\n"), std::string::npos);
    close(s.caller.fd);
  }
}

TEST(SysopKeys, AltLLocksTheCallerOut) {
  Session s = Start(Line::Socket);
  ASSERT_TRUE(s.caller.WaitFor("QUiT", kSafetyNetMs));
  TypeKeys(s.door, {{0, std::string("\0\x26", 2)}});
  EXPECT_TRUE(s.caller.WaitForClose(kSafetyNetMs));
  EXPECT_NE(s.caller.received.find("Sorry, but your access to this system has been suspended by the sysop."),
            std::string::npos);
  ProgramRun run = FinishProgram(s.door, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(ReadFile(s.dir + "QUIPWALL.LOG").find(" User disconnected after lockout message.\r\n"), std::string::npos);
  const std::string record = ReadFile(HostNativePath(s.dir + "EXITINFO.BBS"));
  ASSERT_EQ(record.size(), 2363u);
  EXPECT_EQ(record.substr(691, 2), std::string(2, '\0'));   // security 0
  EXPECT_EQ(record.substr(1293, 2), std::string(2, '\0'));  // no time left
  close(s.caller.fd);
}

// A caller whose language is another one gets that language's prompts.
TEST(SysopKeys, TheLockoutSpeaksTheCallersLanguage) {
  const std::string source = MakeScratchDir() + "deutsch.txt";
  WriteFile(source, "37 Ihr Zugang wurde vom Sysop gesperrt.\n");
  nodefiles::Settings settings = RemoteCallerSettings();
  std::string error;
  ASSERT_TRUE(nodefiles::Set(settings, "lang", "English,ENGLISH.RAL", error) &&
              nodefiles::Set(settings, "lang", "Deutsch,DEUTSCH.RAL", error) &&
              nodefiles::Set(settings, "ral", "DEUTSCH.RAL," + source, error) &&
              nodefiles::Set(settings, "language", "2", error))
      << error;
  const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, settings);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  RunningProgram door = StartProgram(dir + "quipwall", dir, {"1", "--socket", "3"}, sv[1]);
  close(sv[1]);
  Caller caller{sv[0], {}};
  ASSERT_TRUE(caller.WaitFor("QUiT", kSafetyNetMs));
  TypeKeys(door, {{0, std::string("\0\x26", 2)}});
  EXPECT_TRUE(caller.WaitForClose(kSafetyNetMs));
  EXPECT_NE(caller.received.find("Ihr Zugang wurde vom Sysop gesperrt."), std::string::npos);
  EXPECT_EQ(caller.received.find("suspended by the sysop"), std::string::npos);
  EXPECT_EQ(FinishProgram(door, kSafetyNetMs).exitCode, 0);
  close(sv[0]);
}

TEST(SysopKeys, AltJRunsTheShellAndTheDoorGoesOn) {
  // The sysop's "shell": a script that changes the caller's minutes in the
  // exit record, as a program run from the door may.
  const std::string shellDir = MakeScratchDir();
  const std::string shell = shellDir + "shell.sh";
  WriteFile(shell,
            "#!/bin/sh\nprintf '\\052\\000' | dd of=EXITINFO.BBS bs=1 seek=1293 conv=notrunc 2>/dev/null\n"
            "echo ran > shell.ran\n");
  chmod(shell.c_str(), 0755);
  setenv("COMSPEC", shell.c_str(), 1);
  Session s = Start(Line::Socket);
  unsetenv("COMSPEC");
  ASSERT_TRUE(s.caller.WaitFor("QUiT", kSafetyNetMs));
  s.caller.received.clear();
  TypeKeys(s.door, {{0, std::string("\0\x24", 2)}});
  const auto deadline = Clock::now() + std::chrono::milliseconds(kSafetyNetMs);
  while (!HostExists(s.dir + "shell.ran") && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(HostExists(s.dir + "shell.ran"));
  // The door is back on the wall screen, drawn again for the caller: the
  // caller can still quit.
  ASSERT_TRUE(s.caller.WaitFor("QUiT", kSafetyNetMs));
  s.caller.received.clear();
  s.caller.Type("\r");
  EXPECT_TRUE(s.caller.WaitForClose(kSafetyNetMs));
  ProgramRun run = FinishProgram(s.door, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0);
  const std::string record = ReadFile(HostNativePath(s.dir + "EXITINFO.BBS"));
  ASSERT_EQ(record.size(), 2363u);
  EXPECT_EQ(static_cast<uint8_t>(record[1293]), 42);  // read back after the shell, then written
  close(s.caller.fd);
}

TEST(RemoteLink, NoPortNamedMeansNoLink) {
  nodefiles::Settings s = RemoteCallerSettings();
  std::string error;
  ASSERT_TRUE(nodefiles::Set(s, "files", "config,modem,exitinfo,useron", error)) << error;
  const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, s);
  const std::string dump = dir + "screen.bin";
  RunningProgram p = StartProgram(dir + "quipwall", dir, {"1", "--screen-dump", dump}, -1, true);
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0);
  // Without a terminal the sysop reads it on standard error, in the
  // terminal's charset; standard output (a host's pipe) gets nothing.
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.errors.find("quipwall: Unable to initialize fossil driver!!\n"), std::string::npos) << run.errors;
  EXPECT_EQ(DumpRow(ReadFile(dump), 1).substr(0, 36), "Unable to initialize fossil driver!!");
}

// A caller who reads slowly: `chunk` bytes at most every `periodMs`, on a
// thread of its own, until stopped.
struct SlowReader {
  SlowReader(int readFd, size_t readChunk, int readPeriodMs) : fd(readFd), chunk(readChunk), periodMs(readPeriodMs) {}
  int fd;
  size_t chunk;
  int periodMs;
  std::atomic<bool> stop{false};
  std::atomic<size_t> got{0};
  std::string tail;  // the last bytes read, for looking at what came
  std::thread thread;
  void Start() {
    thread = std::thread([this] {
      std::vector<char> buf(chunk);
      while (!stop) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, periodMs) > 0) {
          const ssize_t n = read(fd, buf.data(), chunk);
          if (n <= 0) break;
          got += static_cast<size_t>(n);
          tail.append(buf.data(), static_cast<size_t>(n));
          if (tail.size() > 8192) tail.erase(0, tail.size() - 4096);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
      }
    });
  }
  void Stop() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
  bool WaitForBytes(size_t n, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got < n && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return got >= n;
  }
};

std::string LongPicture(size_t bytes) {
  std::string picture;
  for (int i = 0; picture.size() < bytes; ++i)
    picture += "\x1b[1;3" + std::to_string(i % 8) + "m" + std::string(70, static_cast<char>('a' + i % 26)) + "\r\n";
  return picture;
}

// A door showing a long background to a caller that takes almost nothing:
// each termination signal still ends the session through the exit handler
// at once, and the exit record is back before a supervisor would lose
// patience. (FinishProgram gives up after 5 s; before, the door took minutes.)
TEST(SlowCaller, ASignalEndsTheSessionWhileALongDisplayWaits) {
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signo);
    const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, RemoteCallerSettings());
    WriteFile(dir + "quipwall.ANS", LongPicture(4u * 1024 * 1024));
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    RunningProgram door = StartProgram(dir + "quipwall", dir, {"1", "--socket", "3"}, sv[1]);
    close(sv[1]);
    SlowReader reader(sv[0], 1024, 100);
    reader.Start();
    ASSERT_TRUE(reader.WaitForBytes(16 * 1024, kSafetyNetMs));
    ASSERT_TRUE(WaitUntilAsleep(door.pid, kSafetyNetMs));  // the door is waiting for room now
    const auto sent = Clock::now();
    kill(door.pid, signo);
    const ProgramRun run = FinishProgram(door, kSafetyNetMs);
    const long tookMs =
        static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
    std::printf("signal %d: the door ended %ld ms later\n", signo, tookMs);
    reader.Stop();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile(HostNativePath(dir + "EXITINFO.BBS"))[1307], 5);
    const bool logged = ReadFile(dir + "QUIPWALL.LOG").find(" Carrier lost.\r\n") != std::string::npos;
    EXPECT_EQ(logged, signo == SIGHUP);
    close(sv[0]);
  }
}

// The abort key S reaches a door that is waiting for a slow caller to take
// its output: the display stops and the wall is drawn (on the sysop's screen
// at once, whatever the caller still has to read of what was sent).
TEST(SlowCaller, AnAbortKeyStopsALongDisplayThatWaits) {
  const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, RemoteCallerSettings());
  WriteFile(dir + "quipwall.ANS", LongPicture(8u * 1024 * 1024));
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  RunningProgram door =
      StartProgram(dir + "quipwall", dir, {"1", "--socket", "3", "--screen-dump", dir + "screen.bin"}, sv[1]);
  close(sv[1]);
  SlowReader reader(sv[0], 32, 100);
  reader.Start();
  ASSERT_TRUE(reader.WaitForBytes(512, kSafetyNetMs));
  ASSERT_TRUE(WaitUntilAsleep(door.pid, kSafetyNetMs));  // the door is waiting for room now
  ASSERT_EQ(write(sv[0], "S", 1), 1);
  const auto typed = Clock::now();
  // Before, the door saw the key only once the caller had read a whole
  // buffer of the socket's: some 13 s at this pace.
  EXPECT_TRUE(WaitForDumpRow(dir + "screen.bin", 23, "QUiT", kSafetyNetMs));
  std::printf("the wall was on the sysop's screen %ld ms after the key\n",
              static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - typed).count()));
  reader.Stop();
  kill(door.pid, SIGTERM);
  EXPECT_EQ(FinishProgram(door, kSafetyNetMs).exitCode, 0);
  close(sv[0]);
}

// A connected pair of TCP sockets on the loopback: the door's end and the
// caller's, whose small receive buffer makes the door wait for it soon.
bool TcpPair(int& door, int& caller) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 4096;
  setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const bool ok = bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(listener, 1) == 0 &&
                  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
                  connect(caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                  (door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;
  close(listener);
  return ok;
}

// A caller who reads one byte at a time is slow, not gone: on a Unix socket,
// which frees the door's room only a whole buffer at a time, and on TCP, whose
// window stays shut until a segment's worth has been read (the peer answers
// the door's window probes). One that reads nothing at all is taken as gone.
// The stall limit is lowered for the test (QUIP_TEST_STALL_SECONDS) from its
// 60 seconds.
TEST(SlowCaller, AReaderTakingSingleBytesIsNotTakenAsGone) {
  struct Case {
    bool tcp, reads;
    const char* name;
  };
  const Case cases[] = {{false, true, "Unix socket, a byte every 250 ms"},
                        {true, true, "TCP, a byte every 250 ms"},
                        {false, false, "Unix socket, nothing read"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, RemoteCallerSettings());
    // More than the kernel's buffers hold, even a TCP sender's grown one.
    WriteFile(dir + "quipwall.ANS", LongPicture(8u * 1024 * 1024));
    int sv[2] = {-1, -1};
    if (c.tcp) {
      ASSERT_TRUE(TcpPair(sv[1], sv[0]));
    } else {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    }
    setenv("QUIP_TEST_STALL_SECONDS", "2", 1);
    RunningProgram door = StartProgram(dir + "quipwall", dir, {"1", "--socket", "3"}, sv[1]);
    unsetenv("QUIP_TEST_STALL_SECONDS");
    close(sv[1]);
    SlowReader reader(sv[0], 1, 250);
    if (c.reads) reader.Start();
    // Four times the stall limit, or until the door has ended: one taken as
    // gone does well before.
    const auto limit = Clock::now() + std::chrono::seconds(8);
    int status = 0;
    bool ended = false;
    while (!(ended = waitpid(door.pid, &status, WNOHANG) == door.pid) && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    reader.Stop();
    if (ended) door.pid = -1;
    EXPECT_EQ(ended, !c.reads);
    const bool lost = ReadFile(dir + "QUIPWALL.LOG").find(" Carrier lost.\r\n") != std::string::npos;
    EXPECT_EQ(lost, !c.reads);
    if (!ended) {
      kill(door.pid, SIGTERM);
      EXPECT_EQ(FinishProgram(door, kSafetyNetMs).exitCode, 0);
    } else {
      close(door.keysFd);
      close(door.outFd);
    }
    close(sv[0]);
  }
}

// The exit record cannot be written back at the end of a remote session: the
// sysop's screen shows the whole message, and no carrier loss is logged,
// since nobody hung up.
TEST(RemoteEnd, AnExitRecordThatCannotBeWrittenIsReportedWhole) {
  Session s = Start(Line::Socket);
  ASSERT_TRUE(s.caller.WaitFor("QUiT", kSafetyNetMs));
  const std::string record = HostNativePath(s.dir + "EXITINFO.BBS");
  ASSERT_EQ(rename(record.c_str(), (record + ".OLD").c_str()), 0);
  ASSERT_EQ(mkdir(record.c_str(), 0755), 0);  // not openable for writing, even by root
  s.caller.Type("\r");
  EXPECT_TRUE(s.caller.WaitForClose(kSafetyNetMs));
  EXPECT_EQ(FinishProgram(s.door, kSafetyNetMs).exitCode, 0);
  const std::string dump = ReadFile(s.dir + "screen.bin");
  std::string screen;
  for (int r = 1; r <= 25; ++r) screen += DumpRow(dump, r) + "\n";
  EXPECT_NE(screen.find("Error while opening: "), std::string::npos) << screen;
  EXPECT_NE(screen.find("EXITINFO.BBS (Write)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Please check this out and run again."), std::string::npos) << screen;
  EXPECT_EQ(ReadFile(s.dir + "QUIPWALL.LOG").find("Carrier lost."), std::string::npos);
  close(s.caller.fd);
}

TEST(RemoteEnd, AnExitRecordThatCannotBeWrittenLeavesNoActivityFile) {
  // Ended by a signal, the door has not deleted its activity file itself: the
  // failed record ends the program inside the exit handler, which must not
  // leave the caller shown in the door.
  Session s = Start(Line::Socket);
  ASSERT_TRUE(s.caller.WaitFor("QUiT", kSafetyNetMs));
  ASSERT_EQ(access(HostNativePath(s.dir + "USERDOES.1").c_str(), F_OK), 0);
  const std::string record = HostNativePath(s.dir + "EXITINFO.BBS");
  ASSERT_EQ(rename(record.c_str(), (record + ".OLD").c_str()), 0);
  ASSERT_EQ(mkdir(record.c_str(), 0755), 0);
  kill(s.door.pid, SIGTERM);
  EXPECT_EQ(FinishProgram(s.door, kSafetyNetMs).exitCode, 0);
  EXPECT_NE(access(HostNativePath(s.dir + "USERDOES.1").c_str(), F_OK), 0);
  close(s.caller.fd);
}

}  // namespace
