// Several nodes adding to one QUIPWALL.DAT at the same moment, and a node
// killed while it writes.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "door/wall_store.h"
#include "kit/link/session_info.h"
#include "support/test_env.h"

namespace {

// Forks n writers that wait on a pipe and then all add their line at once.
void AddFromProcesses(int n) {
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> kids;
  for (int i = 0; i < n; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      char b;
      [[maybe_unused]] ssize_t r = read(gate[0], &b, 1);  // returns when the gate closes
      // Each a program of its own: no session, no test clock in its waits.
      AddWallEntry("node" + std::to_string(i) + " \xE8 ", "7x", {}, PlainLockWaiter());
      _exit(0);
    }
    kids.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : kids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(pos));
      break;
    }
    lines.push_back(bytes.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

class WallConcurrency : public ::testing::TestWithParam<int> {
 protected:
  TestEnv env;
  void SetUp() override {
    env = StartTestSession();
    CreateWallIfMissing();
  }
};

TEST_P(WallConcurrency, EveryLineIsKeptOnceAndTheFileStaysWhole) {
  const int n = GetParam();
  AddFromProcesses(n);
  const std::string bytes = ReadFile(env.dir + "QUIPWALL.DAT");
  const std::vector<std::string> lines = Lines(bytes);
  ASSERT_EQ(lines.size(), 22u);
  ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  std::set<std::string> authors;
  int added = 0;
  for (size_t i = 0; i < 22; i += 2) {
    if (lines[i] == " ") {
      EXPECT_EQ(lines[i + 1], "(");
      continue;
    }
    EXPECT_EQ(lines[i].rfind("node", 0), 0u) << lines[i];
    EXPECT_EQ(lines[i + 1], "7x");
    authors.insert(lines[i]);
    ++added;
  }
  // No node overwrote another's line, and none appears twice.
  EXPECT_EQ(added, std::min(n, 11));
  EXPECT_EQ(static_cast<int>(authors.size()), added);
  // With more writers than places, the empty entries have all gone.
  if (n >= 11) { EXPECT_EQ(lines[0].rfind("node", 0), 0u); }
}

INSTANTIATE_TEST_SUITE_P(Nodes, WallConcurrency, ::testing::Values(8, 20));

TEST(WallKill, AWriterKilledMidwayLeavesAWholeFile) {
  TestEnv env = StartTestSession();
  CreateWallIfMissing();
  const std::string path = env.dir + "QUIPWALL.DAT";
  for (int round = 0; round < 20; ++round) {
    pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0;; ++i) AddWallEntry("killed" + std::to_string(i), std::string(200, '7'));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + round % 7));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::vector<std::string> lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), 22u) << "round " << round;
    for (size_t i = 1; i < 22; i += 2) EXPECT_TRUE(lines[i] == "(" || lines[i] == std::string(200, '7'));
  }
}

// Names in dir that hold ".tmp".
std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : DirectoryNames(dir))
    if (name.find(".tmp") != std::string::npos) found.push_back(name);
  return found;
}

// Runs a writer under ptrace and kills it as it enters its rename: the moment
// a writer dies with its temporary file written and not yet in place. False
// when it could not be traced or never renamed.
bool KillWriterAtItsRename(void (*writer)()) {
  const pid_t pid = fork();
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    writer();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFSTOPPED(status) || ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                                    reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)) != 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
  }
  bool killed = false;
  while (ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr) == 0 && waitpid(pid, &status, 0) == pid) {
    if (!WIFSTOPPED(status)) break;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) continue;
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) <= 0) continue;
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
    const auto nr = static_cast<long>(info.entry.nr);
    if (nr == SYS_rename || nr == SYS_renameat || nr == SYS_renameat2) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
  }
  if (!killed) kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return killed;
}

TEST(WallKill, AWriterKilledBeforeItsRenameLeavesATemporaryTheNextWriterClears) {
  TestEnv env = StartTestSession();
  CreateWallIfMissing();
  AddWallEntry("Old \xE8 ", "7o");
  const std::string before = ReadFile(env.dir + "QUIPWALL.DAT");
  if (!KillWriterAtItsRename([] { AddWallEntry("Killed \xE8 ", "7k"); })) GTEST_SKIP() << "cannot trace a writer here";
  // The wall is the old one; the dead writer's file is there.
  EXPECT_EQ(ReadFile(env.dir + "QUIPWALL.DAT"), before);
  ASSERT_EQ(Temporaries(env.dir).size(), 1u);
  // The next writer, under the lock, removes it.
  AddWallEntry("Next \xE8 ", "7n");
  EXPECT_TRUE(Temporaries(env.dir).empty());
  LoadWall();
  EXPECT_EQ(WallStore.entries[9].author, "Old \xE8 ");
  EXPECT_EQ(WallStore.entries[10].author, "Next \xE8 ");
}

TEST(WallFull, AFailedWriteIsReportedByItsErrnoAndKeepsTheOldWall) {
  TestEnv env = StartTestSession();
  CreateWallIfMissing();
  AddWallEntry("Old \xE8 ", "7o");
  const std::string before = ReadFile(env.dir + "QUIPWALL.DAT");
  // No room for the new file: writes past a few bytes fail, as on a full disk.
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = 16;
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(AddWallEntry("New \xE8 ", "7n") == EFBIG ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(env.dir + "QUIPWALL.DAT"), before);
  // Nothing is left behind beside it.
  int others = 0;
  if (DIR* d = opendir(env.dir.c_str())) {
    while (dirent* e = readdir(d)) others += std::string(e->d_name).find(".tmp") != std::string::npos;
    closedir(d);
  }
  EXPECT_EQ(others, 0);
}

// The same on a real full disk: a small tmpfs with no room left.
TEST(WallFull, AFullDiskLeavesTheOldWall) {
  TestEnv env = StartTestSession();
  const std::string disk = env.dir + "disk/";
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  ThisHost().info.HomeDir = disk;
  CreateWallIfMissing();
  AddWallEntry("Old \xE8 ", "7o");
  const std::string before = ReadFile(disk + "QUIPWALL.DAT");
  // Fill what is left of the disk.
  {
    std::FILE* f = std::fopen((disk + "filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string block(512, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {}
    std::fclose(f);
  }
  EXPECT_EQ(AddWallEntry("New \xE8 ", "7n"), ENOSPC);
  EXPECT_EQ(ReadFile(disk + "QUIPWALL.DAT"), before);
  int others = 0;
  if (DIR* d = opendir(disk.c_str())) {
    while (dirent* e = readdir(d)) others += std::string(e->d_name).find(".tmp") != std::string::npos;
    closedir(d);
  }
  EXPECT_EQ(others, 0);
  umount2(disk.c_str(), MNT_DETACH);
}

}  // namespace
