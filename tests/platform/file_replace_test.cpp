// Replacing a file whole: what stays of the old file (mode, group, owner, a
// link to it), what a failure leaves, and the clearing of dead writers'
// temporary files.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace {

struct stat Lstat(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

std::string LinkText(const std::string& path) {
  char buf[4096];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// A process number that is certainly not running: a child that has ended and
// been reaped.
pid_t DeadPid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// Runs f in a child process (for limits and identities the test must not keep)
// and gives its exit code.
template <typename F>
int InChild(F f) {
  const pid_t pid = fork();
  if (pid == 0) _exit(f());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(FileReplace, NewAndReplacedFilesAreWholeAndNothingIsLeftBeside) {
  const std::string dir = MakeScratchDir();
  const std::string path = dir + "WALL.DAT";
  ASSERT_EQ(ReplaceFile(path, "first\r\n"), 0);
  EXPECT_EQ(ReadFile(path), "first\r\n");
  ASSERT_EQ(ReplaceFile(path, std::string(10000, 'x')), 0);
  EXPECT_EQ(ReadFile(path), std::string(10000, 'x'));
  EXPECT_EQ(DirectoryNames(dir), std::set<std::string>{"WALL.DAT"});
}

TEST(FileReplace, TheReplacedFileKeepsItsModeGroupAndOwner) {
  const std::string dir = MakeScratchDir();
  const std::string path = dir + "shared.dat";
  // A group to give the file other than the process's own: any gid as root,
  // else a supplementary group of the process.
  gid_t otherGroup = getegid();
  if (geteuid() == 0) {
    otherGroup = 4343;
  } else {
    gid_t groups[64];
    const int n = getgroups(64, groups);
    for (int i = 0; i < n; ++i)
      if (groups[i] != getegid()) otherGroup = groups[i];
  }
  const uid_t owner = geteuid() == 0 ? 4242 : geteuid();
  for (const mode_t mode : std::initializer_list<mode_t>{0600, 0640, 0664, 0660, 0755, 0604}) {
    WriteFile(path, "old");
    ASSERT_EQ(chown(path.c_str(), owner, otherGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ASSERT_EQ(ReplaceFile(path, "new"), 0) << std::oct << mode;
    const struct stat st = Lstat(path);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(st.st_gid, otherGroup) << std::oct << mode;
    EXPECT_EQ(st.st_uid, owner) << std::oct << mode;
    EXPECT_EQ(ReadFile(path), "new");
  }
}

// Synced or not (a file that is not synced takes the old one's place by an
// exchange of names), the old file is left whole under any other name it
// has, the new one takes its mode, and nothing is left beside them.
TEST(FileReplace, SyncedOrNotTheOldFileIsSwappedOutWholeNotWrittenOver) {
  for (const bool durable : {true, false}) {
    const std::string dir = MakeScratchDir();
    const std::string path = dir + "UserDoes.3";
    WriteFile(path, "old line\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(link(path.c_str(), (dir + "second").c_str()), 0);
    ReplaceOptions options;
    options.followLink = false;
    options.durable = durable;
    ASSERT_EQ(ReplaceFile(path, "new line\r\n", options), 0) << durable;
    EXPECT_EQ(ReadFile(path), "new line\r\n") << durable;
    EXPECT_EQ(Lstat(path).st_mode & 07777, 0640u) << durable;
    EXPECT_EQ(ReadFile(dir + "second"), "old line\r\n") << durable;
    EXPECT_EQ(Lstat(dir + "second").st_nlink, 1u) << durable;
    EXPECT_EQ(DirectoryNames(dir), (std::set<std::string>{"UserDoes.3", "second"})) << durable;
    // A directory at the name is no file to replace: it stays where it is.
    const std::string sub = dir + "sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    EXPECT_NE(ReplaceFile(sub, "x", options), 0) << durable;
    EXPECT_TRUE(S_ISDIR(Lstat(sub).st_mode)) << durable;
    EXPECT_EQ(DirectoryNames(dir), (std::set<std::string>{"UserDoes.3", "second", "sub"})) << durable;
  }
}

TEST(FileReplace, ALinkStaysALinkAndTheFileItPointsToIsReplaced) {
  const std::string dir = MakeScratchDir();
  ASSERT_EQ(mkdir((dir + "door").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "data").c_str(), 0755), 0);
  WriteFile(dir + "data/wall.dat", "old");
  ASSERT_EQ(chmod((dir + "data/wall.dat").c_str(), 0640), 0);
  // A chain: door/WALL.DAT -> door/second -> ../data/wall.dat
  ASSERT_EQ(symlink("second", (dir + "door/WALL.DAT").c_str()), 0);
  ASSERT_EQ(symlink("../data/wall.dat", (dir + "door/second").c_str()), 0);
  ASSERT_EQ(ReplaceFile(dir + "door/WALL.DAT", "new"), 0);
  EXPECT_TRUE(S_ISLNK(Lstat(dir + "door/WALL.DAT").st_mode));
  EXPECT_EQ(LinkText(dir + "door/WALL.DAT"), "second");
  EXPECT_EQ(LinkText(dir + "door/second"), "../data/wall.dat");
  EXPECT_EQ(ReadFile(dir + "data/wall.dat"), "new");
  EXPECT_EQ(Lstat(dir + "data/wall.dat").st_mode & 07777, 0640u);
  // The temporary file was made where the file lives, and is gone.
  EXPECT_EQ(DirectoryNames(dir + "data"), std::set<std::string>{"wall.dat"});
  EXPECT_EQ(DirectoryNames(dir + "door"), (std::set<std::string>{"WALL.DAT", "second"}));

  // A link to a file not made yet: the file is made where the link points.
  ASSERT_EQ(symlink("../data/new.dat", (dir + "door/NEW.DAT").c_str()), 0);
  ASSERT_EQ(ReplaceFile(dir + "door/NEW.DAT", "made"), 0);
  EXPECT_TRUE(S_ISLNK(Lstat(dir + "door/NEW.DAT").st_mode));
  EXPECT_EQ(ReadFile(dir + "data/new.dat"), "made");

  // A loop of links names no file.
  ASSERT_EQ(symlink("loop", (dir + "door/loop").c_str()), 0);
  EXPECT_EQ(ReplaceFile(dir + "door/loop", "x"), ELOOP);
}

TEST(FileReplace, NotFollowingALinkReplacesTheLinkAndLeavesItsTargetAlone) {
  const std::string dir = MakeScratchDir();
  WriteFile(dir + "victim", "precious");
  ASSERT_EQ(symlink((dir + "victim").c_str(), (dir + "USERDOES.1").c_str()), 0);
  ReplaceOptions options;
  options.followLink = false;
  ASSERT_EQ(ReplaceFile(dir + "USERDOES.1", "activity\r\n", options), 0);
  EXPECT_EQ(ReadFile(dir + "victim"), "precious");
  EXPECT_TRUE(S_ISREG(Lstat(dir + "USERDOES.1").st_mode));
  EXPECT_EQ(ReadFile(dir + "USERDOES.1"), "activity\r\n");
}

TEST(FileReplace, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  const std::string dir = MakeScratchDir();
  const std::string path = dir + "WALL.DAT";
  WriteFile(path, "old wall");
  // Writes past 16 bytes fail, as on a full disk.
  const int err = InChild([&path] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    return ReplaceFile(path, std::string(100, 'n'));
  });
  EXPECT_EQ(err, EFBIG);
  EXPECT_EQ(ReadFile(path), "old wall");
  EXPECT_EQ(DirectoryNames(dir), std::set<std::string>{"WALL.DAT"});
  // A directory in the file's place cannot be replaced either.
  ASSERT_EQ(mkdir((dir + "DIR.DAT").c_str(), 0755), 0);
  EXPECT_NE(ReplaceFile(dir + "DIR.DAT", "x"), 0);
  EXPECT_EQ(DirectoryNames(dir), (std::set<std::string>{"DIR.DAT", "WALL.DAT"}));
}

// The rename would pass a read-only file by; a process that may not write
// the file may not replace it either.
TEST(FileReplace, AFileThisProcessMayNotWriteStays) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the writer as another user";
  const std::string dir = MakeScratchDir();
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  const std::string path = dir + "QUIPWALL.CFG";
  WriteFile(path, "kept");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const int err = InChild([&path] {
    if (setgid(4343) != 0 || setuid(4242) != 0) return 99;
    return ReplaceFile(path, "changed");
  });
  EXPECT_EQ(err, EACCES);
  EXPECT_EQ(ReadFile(path), "kept");
}

TEST(FileReplace, OnlyDeadWritersTemporaryFilesAreCleared) {
  const std::string dir = MakeScratchDir();
  const std::string path = dir + "QUIPWALL.DAT";
  WriteFile(path, "wall");
  const std::string dead = std::to_string(DeadPid());
  const std::string alive = std::to_string(getpid());
  const std::string hex = "0123456789abcdef";
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {"QUIPWALL.DAT." + dead + "." + hex + ".tmp", true},
      {"QUIPWALL.DAT." + alive + "." + hex + ".tmp", false},  // its writer is still at work
      {"QUIPWALL.DAT." + dead + ".tmp", false},               // not a name of ours
      {"QUIPWALL.DAT." + dead + "." + hex + "0.tmp", false},  // 17 digits
      {"QUIPWALL.DAT." + dead + ".0123456789ABCDEF.tmp", false},
      {"QUIPWALL.DATX." + dead + "." + hex + ".tmp", false},  // another file's
      {"QUIPWALL.CFG." + dead + "." + hex + ".tmp", false},
      {"QUIPWALL.DAT.x" + dead + "." + hex + ".tmp", false},
  };
  for (const Case& c : cases) WriteFile(dir + c.name, "left");
  // A link with such a name is no file of a writer's: it stays, and so does
  // what it points to.
  const std::string linkName = "QUIPWALL.DAT." + dead + ".fedcba9876543210.tmp";
  WriteFile(dir + "victim", "precious");
  ASSERT_EQ(symlink((dir + "victim").c_str(), (dir + linkName).c_str()), 0);

  EXPECT_EQ(RemoveLeftoverTemporaries(path), 1);
  for (const Case& c : cases) EXPECT_EQ(access((dir + c.name).c_str(), F_OK) != 0, c.removed) << c.name;
  EXPECT_TRUE(S_ISLNK(Lstat(dir + linkName).st_mode));
  EXPECT_EQ(ReadFile(dir + "victim"), "precious");
  EXPECT_EQ(ReadFile(path), "wall");
}

TEST(FileReplace, LeftoversAreLookedForBesideTheFileALinkPointsTo) {
  const std::string dir = MakeScratchDir();
  ASSERT_EQ(mkdir((dir + "data").c_str(), 0755), 0);
  WriteFile(dir + "data/wall.dat", "wall");
  ASSERT_EQ(symlink("data/wall.dat", (dir + "QUIPWALL.DAT").c_str()), 0);
  const std::string leftover = "wall.dat." + std::to_string(DeadPid()) + ".00000000deadbeef.tmp";
  WriteFile(dir + "data/" + leftover, "left");
  EXPECT_EQ(RemoveLeftoverTemporaries(dir + "QUIPWALL.DAT"), 1);
  EXPECT_EQ(DirectoryNames(dir + "data"), std::set<std::string>{"wall.dat"});
}

}  // namespace
