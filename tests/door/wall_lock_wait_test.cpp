// The real door storing a line while another process keeps the wall locked,
// and into a data directory that takes no writes; the sysop's wall commands
// waiting for the same lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "platform/hostfs.h"
#include "support/caller_line.h"
#include "support/lock_holder.h"
#include "support/process_wait.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace {

std::string EmptyWall() {
  std::string s;
  for (int i = 0; i < 11; ++i) s += " \r\n(\r\n";
  return s;
}

struct Door {
  std::string dir;
  RunningProgram door;
  Caller caller{-1, {}};
};

// The door for a remote caller on a socket, its errors caught; extra
// arguments after the usual ones, `prepare` run on the node directory first.
Door StartDoor(const std::vector<std::string>& extra = {},
               const std::function<void(const std::string&)>& prepare = nullptr) {
  Door d;
  d.dir = MakeNodeDir(QUIPWALL_BIN, true, RemoteCallerSettings());
  if (prepare) prepare(d.dir);
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  std::vector<std::string> args{"1", "--socket", "3", "--screen-dump", d.dir + "screen.bin"};
  args.insert(args.end(), extra.begin(), extra.end());
  d.door = StartProgram(d.dir + "quipwall", d.dir, args, sv[1], true);
  close(sv[1]);
  d.caller.fd = sv[0];
  return d;
}

// Picks HANDLE and sends a line once the entry is up.
void TypeALine(Door& d, const std::string& text) {
  ASSERT_TRUE(d.caller.WaitFor("QUiT", kSafetyNetMs)) << ReadFile(d.dir + "QUIPWALL.LOG");
  d.caller.ChooseHandle();
  ASSERT_TRUE(WaitForDumpRow(d.dir + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
  d.caller.Type(text + "\r");
}

enum class Ending { Term, Hup, Int, HangUp };

class LineWaitingForTheWall : public ::testing::TestWithParam<Ending> {};

TEST_P(LineWaitingForTheWall, EndsTheSessionAndStoresNothing) {
  Door d = StartDoor();
  ASSERT_TRUE(d.caller.WaitFor("QUiT", kSafetyNetMs));
  LockHolder holder;
  ASSERT_TRUE(holder.Take(d.dir + "QUIPWALL.DAT"));
  d.caller.ChooseHandle();
  ASSERT_TRUE(WaitForDumpRow(d.dir + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
  d.caller.Type("Never stored\r");
  // Typed out (each key takes a moment to show), then well into its wait for
  // the lock.
  ASSERT_TRUE(WaitForDumpRow(d.dir + "screen.bin", 21, "Never stored", kSafetyNetMs));
  ASSERT_TRUE(WaitUntilWaitingForLock(d.door.pid, d.dir + "QUIPWALL.DAT", kSafetyNetMs));
  switch (GetParam()) {
    case Ending::Term: kill(d.door.pid, SIGTERM); break;
    case Ending::Hup: kill(d.door.pid, SIGHUP); break;
    case Ending::Int: kill(d.door.pid, SIGINT); break;
    case Ending::HangUp:
      close(d.caller.fd);
      d.caller.fd = -1;
      break;
  }
  // It ends by itself, through the exit handler (the record written back);
  // FinishProgram would kill one still waiting and say -1.
  const ProgramRun run = FinishProgram(d.door, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(ReadFile(HostNativePath(d.dir + "EXITINFO.BBS"))[1307], 5);
  // Nothing is stored once the lock goes either.
  holder.Release();
  EXPECT_EQ(ReadFile(d.dir + "QUIPWALL.DAT"), EmptyWall());
  const std::string log = ReadFile(d.dir + "QUIPWALL.LOG");
  EXPECT_EQ(log.find("wrote:"), std::string::npos) << log;
  const bool hungUp = GetParam() == Ending::Hup || GetParam() == Ending::HangUp;
  EXPECT_EQ(log.find("Carrier lost.") != std::string::npos, hungUp) << log;
  if (d.caller.fd >= 0) close(d.caller.fd);
}

std::string EndingName(const ::testing::TestParamInfo<Ending>& i) {
  const char* const names[] = {"Sigterm", "Sighup", "Sigint", "HangUp"};
  return names[static_cast<int>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(Endings, LineWaitingForTheWall,
                         ::testing::Values(Ending::Term, Ending::Hup, Ending::Int, Ending::HangUp), EndingName);

TEST(WallBusy, ACallerKeptWaitingIsToldAndTheLineGoesInWhenTheWallIsFree) {
  Door d = StartDoor();
  ASSERT_TRUE(d.caller.WaitFor("QUiT", kSafetyNetMs));
  LockHolder holder;
  ASSERT_TRUE(holder.Take(d.dir + "QUIPWALL.DAT"));
  TypeALine(d, "Patience");
  EXPECT_TRUE(WaitForDumpRow(d.dir + "screen.bin", 23, "The wall is busy, one moment...", kSafetyNetMs));
  EXPECT_TRUE(d.caller.WaitFor("The wall is busy, one moment...", kSafetyNetMs));
  EXPECT_EQ(ReadFile(d.dir + "QUIPWALL.DAT"), EmptyWall());
  holder.Release();
  EXPECT_TRUE(d.caller.WaitFor("scrawl it, leave it", kSafetyNetMs));
  EXPECT_TRUE(d.caller.WaitForClose(kSafetyNetMs));
  const ProgramRun run = FinishProgram(d.door, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(ReadFile(d.dir + "QUIPWALL.DAT").find("Countess \xE8 \r\n"), std::string::npos);
  EXPECT_NE(ReadFile(d.dir + "QUIPWALL.LOG").find("Ada Lovelace wrote: Patience\r\n"), std::string::npos);
  close(d.caller.fd);
}

// The give-up time, 30 seconds, shortened for the test.
struct ShortLockLimit {
  ShortLockLimit() { setenv("QUIP_TEST_LOCK_SECONDS", "3", 1); }
  ~ShortLockLimit() { unsetenv("QUIP_TEST_LOCK_SECONDS"); }
};

TEST(WallBusy, AWallThatStaysLockedIsGivenUpAndTheDoorEndsAsAfterALine) {
  Door d;
  {
    ShortLockLimit limit;
    d = StartDoor();
  }
  ASSERT_TRUE(d.caller.WaitFor("QUiT", kSafetyNetMs));
  LockHolder holder;
  ASSERT_TRUE(holder.Take(d.dir + "QUIPWALL.DAT"));
  TypeALine(d, "Lost line");
  EXPECT_TRUE(d.caller.WaitFor("Your line was not stored: the wall is busy.", kSafetyNetMs));
  EXPECT_TRUE(d.caller.WaitFor("scrawl it, leave it", kSafetyNetMs));
  EXPECT_TRUE(d.caller.WaitForClose(kSafetyNetMs));
  const ProgramRun run = FinishProgram(d.door, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(ReadFile(HostNativePath(d.dir + "EXITINFO.BBS"))[1307], 5);
  holder.Release();
  EXPECT_EQ(ReadFile(d.dir + "QUIPWALL.DAT"), EmptyWall());
  const std::string log = ReadFile(d.dir + "QUIPWALL.LOG");
  EXPECT_NE(log.find("QuipWall: Ada Lovelace's line was not stored, " + d.dir + "QUIPWALL.DAT stayed locked"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("wrote:"), std::string::npos) << log;
  close(d.caller.fd);
}

// A linked wall whose MSGID serials file another process keeps locked: the
// line's message waits for its serial, before the line goes on the wall.
struct LinkedDoor {
  Door d;
  std::string area = MakeScratchDir();
  LockHolder holder;

  void Start() {
    d = StartDoor({}, [this](const std::string& dir) {
      WriteFile(dir + "QUIPWALL.FTN", "Area " + area + "\r\nAddress 2:250/1\r\nTag BBSA\r\nOrigin A\r\n");
      WriteFile(dir + "QUIPWALL.MID", "00000010\r\n");
    });
    ASSERT_TRUE(holder.Take(d.dir + "QUIPWALL.MID"));
    TypeALine(d, "Exported");
    ASSERT_TRUE(WaitForDumpRow(d.dir + "screen.bin", 21, "Exported", kSafetyNetMs));
  }
};

TEST(SerialsBusy, ASignalEndsTheWaitForTheSerial) {
  LinkedDoor l;
  l.Start();
  ASSERT_TRUE(WaitUntilWaitingForLock(l.d.door.pid, l.d.dir + "QUIPWALL.MID", kSafetyNetMs));
  kill(l.d.door.pid, SIGTERM);
  const ProgramRun run = FinishProgram(l.d.door, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(ReadFile(HostNativePath(l.d.dir + "EXITINFO.BBS"))[1307], 5);
  l.holder.Release();
  EXPECT_EQ(ReadFile(l.d.dir + "QUIPWALL.DAT"), EmptyWall());
  EXPECT_TRUE(DirectoryNames(l.area).empty());
  close(l.d.caller.fd);
}

TEST(SerialsBusy, ASerialsFileKeptLockedIsGivenUpForTheClock) {
  LinkedDoor l;
  {
    ShortLockLimit limit;
    l.Start();
  }
  EXPECT_TRUE(l.d.caller.WaitForClose(kSafetyNetMs));
  const ProgramRun run = FinishProgram(l.d.door, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  // The line and its message went out all the same; the serials file is as
  // it was.
  EXPECT_NE(ReadFile(l.d.dir + "QUIPWALL.DAT").find("Countess \xE8 \r\n"), std::string::npos);
  EXPECT_EQ(DirectoryNames(l.area).size(), 1u);
  l.holder.Release();
  EXPECT_EQ(ReadFile(l.d.dir + "QUIPWALL.MID"), "00000010\r\n");
  close(l.d.caller.fd);
}

// A data directory that takes no writes from the moment the door has read the
// wall: remounted read-only, or a small disk filled up.
enum class Unwritable { ReadOnly, Full };

// Fills the small disk mounted at dir to the last block.
void FillDisk(const std::string& dir) {
  std::FILE* f = std::fopen((dir + "filler").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const std::string block(512, 'x');
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {}
  std::fclose(f);
}

class WallUnwritable : public ::testing::TestWithParam<Unwritable> {};

TEST_P(WallUnwritable, TheCallerIsToldTheSysopReadsWhyAndTheOldWallStays) {
  const std::string home = MakeScratchDir() + "data/";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  const bool full = GetParam() == Unwritable::Full;
  if (full ? mount("tmpfs", home.c_str(), "tmpfs", 0, "size=64k") != 0
           : mount(home.c_str(), home.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot mount here";
  // The door's configuration where it now looks for it.
  Door d = StartDoor({"--home", home}, [&home](const std::string& dir) {
    WriteFile(home + "QUIPWALL.CFG", ReadFile(dir + "QUIPWALL.CFG"));
  });
  ASSERT_TRUE(d.caller.WaitFor("QUiT", kSafetyNetMs)) << ReadFile(d.dir + "QUIPWALL.LOG");
  const std::string before = ReadFile(home + "QUIPWALL.DAT");
  ASSERT_EQ(before, EmptyWall());
  if (full) {
    FillDisk(home);
  } else {
    ASSERT_EQ(mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  }
  d.caller.ChooseHandle();
  ASSERT_TRUE(WaitForDumpRow(d.dir + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
  d.caller.Type("Into the void\r");
  EXPECT_TRUE(d.caller.WaitFor("Your line was not stored: write error.", kSafetyNetMs));
  EXPECT_TRUE(d.caller.WaitFor("scrawl it, leave it", kSafetyNetMs));
  EXPECT_TRUE(d.caller.WaitForClose(kSafetyNetMs));
  const ProgramRun run = FinishProgram(d.door, kSafetyNetMs);
  const std::string reason = full ? "No space left on device" : "Read-only file system";
  EXPECT_EQ(run.exitCode, full ? 101 : 5);
  EXPECT_NE(run.errors.find("quipwall: the line was not stored, cannot write " + home + "QUIPWALL.DAT: " + reason),
            std::string::npos)
      << run.errors;
  const std::string log = ReadFile(d.dir + "QUIPWALL.LOG");
  EXPECT_NE(log.find("line was not stored, cannot write " + home + "QUIPWALL.DAT: " + reason), std::string::npos)
      << log;
  EXPECT_EQ(log.find("wrote:"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(home + "QUIPWALL.DAT"), before);
  for (const std::string& name : DirectoryNames(home)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  close(d.caller.fd);
  umount2(home.c_str(), MNT_DETACH);
}

// No wall yet and no room to make one: the run-time error's number alone
// would leave the sysop guessing which file.
TEST(WallUnwritable, AWallThatCannotBeMadeAtTheStartIsNamedWithItsReason) {
  const std::string home = MakeScratchDir() + "data/";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  if (mount("tmpfs", home.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount here";
  Door d = StartDoor({"--home", home}, [&home](const std::string& dir) {
    WriteFile(home + "QUIPWALL.CFG", ReadFile(dir + "QUIPWALL.CFG"));
    FillDisk(home);
  });
  const ProgramRun run = FinishProgram(d.door, kSafetyNetMs);
  close(d.caller.fd);
  EXPECT_EQ(run.exitCode, 101);
  const std::string note = "cannot create the wall " + home + "QUIPWALL.DAT: No space left on device";
  EXPECT_NE(run.errors.find(note), std::string::npos) << run.errors;
  const std::string log = ReadFile(d.dir + "QUIPWALL.LOG");
  EXPECT_NE(log.find(note), std::string::npos) << log;
  EXPECT_NE(log.find("Runtime error 101"), std::string::npos) << log;
  umount2(home.c_str(), MNT_DETACH);
}

std::string UnwritableName(const ::testing::TestParamInfo<Unwritable>& i) {
  return i.param == Unwritable::Full ? "FullDisk" : "ReadOnly";
}

INSTANTIATE_TEST_SUITE_P(Directories, WallUnwritable, ::testing::Values(Unwritable::ReadOnly, Unwritable::Full),
                         UnwritableName);

// The sysop's wall commands waiting for a wall another process keeps: a
// signal ends them with a message, the wall as it was.
TEST(WallCommandWaiting, ASignalEndsItWithAMessageAndTheWallAsItWas) {
  for (const char* command : {"--wall-delete", "--wall-import"})
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(command) + " " + std::to_string(signo));
      const std::string dir = MakeDoorDir(QUIPWALL_BIN);
      const std::string area = MakeScratchDir();
      WriteFile(dir + "QUIPWALL.FTN", "Area " + area + "\r\nAddress 2:250/1\r\nTag BBSA\r\nOrigin A\r\n");
      std::string wall = EmptyWall();
      wall.replace(wall.size() - 6, 6, "Old \xE8 \r\n7o\r\n");
      WriteFile(dir + "QUIPWALL.DAT", wall);
      LockHolder holder;
      ASSERT_TRUE(holder.Take(dir + "QUIPWALL.DAT"));
      std::vector<std::string> args{command};
      if (args[0] == "--wall-delete") args.push_back("1");
      RunningProgram p = StartProgram(dir + "quipwall", dir, args, -1, true);
      ASSERT_TRUE(WaitUntilWaitingForLock(p.pid, dir + "QUIPWALL.DAT", kSafetyNetMs));
      kill(p.pid, signo);
      const ProgramRun run = FinishProgram(p, kSafetyNetMs);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_NE(run.errors.find("quipwall: ended by signal " + std::to_string(signo)), std::string::npos) << run.errors;
      EXPECT_EQ(run.output, "");
      holder.Release();
      EXPECT_EQ(ReadFile(dir + "QUIPWALL.DAT"), wall);
    }
}

}  // namespace
