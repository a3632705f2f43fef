// --screen-dump FILE: the file is replaced whole at every dump, and links
// planted at its name or at the old scratch name beside it are never written
// through (the dump often lives in /tmp, where anyone may plant one).
#include "platform/screen_dump.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "support/test_env.h"

namespace {

TEST(ScreenDump, LinksPlantedBesideItAreNeverWrittenThrough) {
  const std::string dir = MakeScratchDir();
  const std::string dump = dir + "screen.bin";
  WriteFile(dir + "victim1", "precious");
  WriteFile(dir + "victim2", "precious");
  ASSERT_EQ(symlink((dir + "victim1").c_str(), dump.c_str()), 0);
  ASSERT_EQ(symlink((dir + "victim2").c_str(), (dump + ".tmp").c_str()), 0);
  ConsoleReset();
  ConsoleGotoXY(1, 1);
  ConsoleWriteChar('Q', 0x1F);
  ScreenDumpSetPath(dump);
  ScreenDumpNow();
  ScreenDumpSetPath("");
  EXPECT_EQ(ReadFile(dir + "victim1"), "precious");
  EXPECT_EQ(ReadFile(dir + "victim2"), "precious");
  struct stat st {};
  ASSERT_EQ(lstat(dump.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  const std::string image = ReadFile(dump);
  ASSERT_EQ(image.size(), 4000u);
  EXPECT_EQ(image.substr(0, 2), "Q\x1F");
  ASSERT_EQ(lstat((dump + ".tmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
