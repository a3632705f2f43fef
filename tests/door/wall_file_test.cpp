// QUIPWALL.DAT on disk as a sysop sets it up: shared by nodes running under
// different users through its group, kept elsewhere behind a symbolic link,
// and next to names someone else may have planted.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "door/wall_store.h"
#include "kit/link/session_info.h"
#include "support/test_env.h"

namespace {

constexpr uid_t kWallOwner = 4242;
constexpr gid_t kBbsGroup = 4343;

struct stat Lstat(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

class WallFile : public ::testing::Test {
 protected:
  TestEnv env;
  void SetUp() override {
    env = StartTestSession();
    CreateWallIfMissing();
  }
  std::string Wall() { return env.dir + "QUIPWALL.DAT"; }
};

TEST_F(WallFile, AGroupSharedWallKeepsItsModeGroupAndOwner) {
  // A group the process belongs to (root may give any).
  gid_t group = getegid();
  if (geteuid() == 0) {
    group = kBbsGroup;
  } else {
    gid_t groups[64];
    const int n = getgroups(64, groups);
    for (int i = 0; i < n; ++i)
      if (groups[i] != getegid()) group = groups[i];
  }
  const uid_t owner = geteuid() == 0 ? kWallOwner : geteuid();
  ASSERT_EQ(chown(Wall().c_str(), owner, group), 0);
  ASSERT_EQ(chmod(Wall().c_str(), 0664), 0);
  AddWallEntry("Bob \xE8 ", "7h");
  const struct stat st = Lstat(Wall());
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_nlink, 1u);
}

// Nodes under two users of one group take turns adding lines; the wall stays
// writable for both.
TEST_F(WallFile, NodesUnderOtherUsersOfItsGroupAllAddLines) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run nodes as other users";
  const std::string shared = env.dir + "bbs/";
  ASSERT_EQ(chmod(env.dir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(shared.c_str(), 0775), 0);
  ASSERT_EQ(chmod(shared.c_str(), 0775), 0);  // whatever the umask
  ASSERT_EQ(chown(shared.c_str(), kWallOwner, kBbsGroup), 0);
  ThisHost().info.HomeDir = shared;
  CreateWallIfMissing();
  ASSERT_EQ(chown((shared + "QUIPWALL.DAT").c_str(), kWallOwner, kBbsGroup), 0);
  ASSERT_EQ(chmod((shared + "QUIPWALL.DAT").c_str(), 0664), 0);
  const uid_t nodes[] = {5001, 5002, 5001, 5003};
  for (size_t i = 0; i < std::size(nodes); ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      const gid_t groups[] = {kBbsGroup};
      if (setgroups(1, groups) != 0 || setgid(6000 + nodes[i]) != 0 || setuid(nodes[i]) != 0) _exit(99);
      umask(022);
      AddWallEntry("node" + std::to_string(i) + " \xE8 ", "7x");
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "node " << i << " under uid " << nodes[i];
  }
  const struct stat st = Lstat(shared + "QUIPWALL.DAT");
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(st.st_gid, kBbsGroup);
  LoadWall();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(WallStore.entries[7 + i].author, "node" + std::to_string(i) + " \xE8 ");
}

TEST_F(WallFile, ALinkedWallStaysALinkAndTheFileBehindItTakesTheLines) {
  const std::string store = env.dir + "store/";
  ASSERT_EQ(mkdir(store.c_str(), 0755), 0);
  ASSERT_EQ(unlink(Wall().c_str()), 0);
  // The link names a file that does not exist yet: the door makes it there.
  ASSERT_EQ(symlink("store/wall.dat", Wall().c_str()), 0);
  CreateWallIfMissing();
  LoadWall();
  AddWallEntry("Bob \xE8 ", "7h");
  EXPECT_TRUE(S_ISLNK(Lstat(Wall()).st_mode));
  const std::string bytes = ReadFile(store + "wall.dat");
  EXPECT_EQ(CountLines(bytes), 22);
  const std::string newest = "Bob \xE8 \r\n7h\r\n";
  EXPECT_EQ(bytes.substr(bytes.size() - newest.size()), newest);
}

// The old writer's temporary name was QUIPWALL.DAT.<pid>.tmp, opened without
// O_EXCL: a link planted there had its target filled and was then renamed
// over the wall. The temporary name can no longer be planted; one planted at
// the old name is left as it is.
TEST_F(WallFile, ALinkAtTheOldTemporaryNameIsLeftAlone) {
  const std::string victim = env.dir + "victim";
  WriteFile(victim, "precious");
  const std::string planted = Wall() + "." + std::to_string(getpid()) + ".tmp";
  ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
  AddWallEntry("Bob \xE8 ", "7h");
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_TRUE(S_ISLNK(Lstat(planted).st_mode));
  EXPECT_TRUE(S_ISREG(Lstat(Wall()).st_mode));
  EXPECT_EQ(CountLines(ReadFile(Wall())), 22);
}

}  // namespace
