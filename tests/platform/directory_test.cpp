// Names in a directory: listing, temporary files, second names, removal.
#include "platform/directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace {

TEST(Directory, ListsEveryNameButDotAndDotDot) {
  const std::string dir = MakeScratchDir();
  WriteFile(dir + "2.msg", "a");
  WriteFile(dir + ".hidden", "b");
  ASSERT_EQ(mkdir((dir + "sub").c_str(), 0755), 0);
  // The old entry must be gone afterwards: the listing replaces what the vector held.
  std::vector<std::string> names{"stale"};
  ASSERT_TRUE(ListDirectory(dir, names));
  // The system returns names in no fixed order, so they are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "2.msg", "sub"}));
  errno = 0;
  // A failed listing empties the vector too, so names from the earlier call can't be taken for
  // this directory's.
  EXPECT_FALSE(ListDirectory(dir + "none/", names));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(names.empty());
}

TEST(Directory, ATemporaryFileIsNewEachTimeWithTheModeAsked) {
  const std::string dir = MakeScratchDir();
  FileDescriptor a, b;
  std::string pathA, pathB;
  // Success is 0 and failure the error number itself, unlike the bool functions here that leave it
  // in errno.
  ASSERT_EQ(CreateTemporaryFile(dir + ".tmp-", 0644, a, pathA), 0);
  ASSERT_EQ(CreateTemporaryFile(dir + ".tmp-", 0644, b, pathB), 0);
  EXPECT_NE(pathA, pathB);
  EXPECT_EQ(pathA.rfind(dir + ".tmp-", 0), 0u);
  struct stat st {};
  ASSERT_EQ(stat(pathA.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // not the owner-only mode it starts with
  FileDescriptor c;
  std::string pathC;
  EXPECT_EQ(CreateTemporaryFile(dir + "none/.tmp-", 0644, c, pathC), ENOENT);
  EXPECT_FALSE(c.IsOpen());
}

TEST(Directory, ASecondNameNeverReplacesAFileThere) {
  const std::string dir = MakeScratchDir();
  WriteFile(dir + "tmp", "new message");
  WriteFile(dir + "5.msg", "someone else's");
  errno = 0;
  // A rename would silently replace 5.msg. This call fails with EEXIST instead, so a caller can
  // try the next number.
  EXPECT_FALSE(LinkNewName(dir + "tmp", dir + "5.msg"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadFile(dir + "5.msg"), "someone else's");
  ASSERT_TRUE(LinkNewName(dir + "tmp", dir + "6.msg"));
  // Both names lead to the same file, so removing the first leaves the contents reachable under
  // 6.msg.
  ASSERT_TRUE(RemoveFile(dir + "tmp"));
  EXPECT_EQ(ReadFile(dir + "6.msg"), "new message");
  errno = 0;
  EXPECT_FALSE(RemoveFile(dir + "tmp"));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
