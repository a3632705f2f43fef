#include "platform/hostfs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_env.h"

namespace {

TEST(HostFs, NamesMatchWhateverTheirCase) {
  const std::string dir = MakeScratchDir();
  WriteFile(dir + "Config.Ra", "cfg");
  ASSERT_EQ(mkdir((dir + "Node1").c_str(), 0755), 0);
  WriteFile(dir + "Node1/DorInfo1.Def", "dor");
  std::string out;
  EXPECT_TRUE(HostReadFile(dir + "CONFIG.RA", out));
  EXPECT_EQ(out, "cfg");
  // out still holds "cfg" here, so this read has to replace the string, not add to it.
  EXPECT_TRUE(HostReadFile(dir + "NODE1/DORINFO1.DEF", out));
  EXPECT_EQ(out, "dor");
  EXPECT_EQ(HostNativePath(dir + "node1\\dorinfo1.def"), dir + "Node1/DorInfo1.Def");
  EXPECT_FALSE(HostExists(dir + "MODEM.RA"));
}

TEST(HostFs, CreatingReplacesTheFileInAnotherCase) {
  const std::string dir = MakeScratchDir();
  WriteFile(dir + "UserDoes.3", "old");
  {
    const FileDescriptor file = HostCreate(dir + "USERDOES.3");
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(HostWriteAll(file.fd, "new"));
  }
  EXPECT_EQ(ReadFile(dir + "UserDoes.3"), "new");
  // access goes by exact case, so its failure shows that no second file was made beside
  // UserDoes.3.
  EXPECT_NE(access((dir + "USERDOES.3").c_str(), F_OK), 0);
  EXPECT_TRUE(HostDelete(dir + "userdoes.3"));
  EXPECT_FALSE(HostExists(dir + "UserDoes.3"));
}

TEST(HostFs, FindingANameGivesItsSpellingOnDisk) {
  const std::string dir = MakeScratchDir();
  WriteFile(dir + "DOOR32.SYS", "x");
  ASSERT_EQ(symlink("gone", (dir + "Dangling.Lnk").c_str()), 0);
  EXPECT_EQ(HostFindName(dir + "door32.sys"), dir + "DOOR32.SYS");
  // A link to nothing is still a name in the directory.
  EXPECT_EQ(HostFindName(dir + "DANGLING.LNK"), dir + "Dangling.Lnk");
  EXPECT_EQ(HostFindName(dir + "MISSING.SYS"), "");
  EXPECT_EQ(HostFindName(""), "");
}

TEST(HostFs, DosStylePaths) {
  const std::string dir = MakeScratchDir();
  WriteFile(dir + "Log.Txt", "x");
  // A drive letter is dropped and backslashes are separators.
  std::string dos = "C:" + dir + "LOG.TXT";
  for (char& c : dos)
    if (c == '/') c = '\\';
  EXPECT_EQ(HostNativePath(dos), dir + "Log.Txt");
  // Nothing is put before the name once the drive is dropped: it stays relative, in the case
  // given.
  EXPECT_EQ(HostNativePath("C:FILE.TXT"), "FILE.TXT");
  EXPECT_EQ(HostNativePath(""), "");
}

}  // namespace

namespace {

// The directories of a run's paths, looked up once, give every path the name
// HostNativePath gives it.
TEST(HostDirectories, PathsAsHostNativePathMapsThem) {
  const std::string dir = MakeScratchDir();
  ASSERT_EQ(mkdir((dir + "Node1").c_str(), 0755), 0);
  WriteFile(dir + "Node1/DorInfo1.Def", "dor");
  WriteFile(dir + "Config.Ra", "cfg");
  const std::string paths[] = {
      dir + "CONFIG.RA",
      dir + "node1/DORINFO1.DEF",
      dir + "NODE1\\dorinfo1.def",
      "C:" + dir + "NODE1\\MISSING",
      dir + "NOSUCH/FILE",
      dir + "NODE1/",
      dir + "Node1//DorInfo1.Def",
      "Config.Ra",
      "/tmp",
      dir + "config.ra",
  };
  HostDirectories dirs;
  for (int round = 0; round < 2; ++round)  // the second from what is kept
    for (const std::string& p : paths) EXPECT_EQ(dirs.NativePath(p), HostNativePath(p)) << p << " round " << round;
  std::string out;
  EXPECT_TRUE(HostReadFile(dirs, dir + "NODE1/DORINFO1.DEF", out));
  EXPECT_EQ(out, "dor");
  const FileDescriptor file = HostOpenRead(dirs, dir + "node1/dorinfo1.def");
  EXPECT_TRUE(file.IsOpen());
}

// A directory found is kept for the run; one missing is looked for again.
TEST(HostDirectories, AFoundDirectoryIsKeptAndAMissingOneLookedForAgain) {
  const std::string dir = MakeScratchDir();
  HostDirectories dirs;
  EXPECT_EQ(dirs.NativePath(dir + "NODES/USERDOES.1"), dir + "NODES/USERDOES.1");
  ASSERT_EQ(mkdir((dir + "Nodes").c_str(), 0755), 0);
  EXPECT_EQ(dirs.NativePath(dir + "NODES/USERDOES.1"), dir + "Nodes/USERDOES.1");
  WriteFile(dir + "Nodes/UserDoes.1", "x");
  EXPECT_EQ(dirs.NativePath(dir + "NODES/USERDOES.1"), dir + "Nodes/UserDoes.1");
  // Renamed under the run, the directory keeps the name it was found by.
  ASSERT_EQ(rename((dir + "Nodes").c_str(), (dir + "nodes").c_str()), 0);
  EXPECT_EQ(dirs.NativePath(dir + "NODES/X"), dir + "Nodes/X");
  EXPECT_EQ(HostDirectories().NativePath(dir + "NODES/X"), dir + "nodes/X");
}

}  // namespace
