// The door's own activity file, USERDOES.<node>: where it goes, that a link
// planted at its name is never written through, and that every end of the
// program deletes it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "door/main_flow.h"
#include "kit/link/session_info.h"
#include "platform/halt.h"
#include "platform/hostfs.h"
#include "support/test_env.h"

namespace {

const std::string kLine = std::string(kActivityText) + "\r\n";

class DoorActivity : public ::testing::Test {
 protected:
  TestEnv env;
  std::string home;
  DoorRun door;
  void SetUp() override {
    env = StartTestSession();
    door = DoorRun{};
    char buf[4096];
    home = getcwd(buf, sizeof buf) ? buf : "/";
    // The door runs in the node's directory.
    ASSERT_EQ(chdir(env.dir.c_str()), 0);
  }
  void TearDown() override { [[maybe_unused]] int r = chdir(home.c_str()); }
};

TEST_F(DoorActivity, NameAndPlace) {
  ASSERT_EQ(mkdir((env.dir + "nodes").c_str(), 0755), 0);
  struct Case {
    std::string node, dir, file;
  };
  const Case cases[] = {
      {"1", "", env.dir + "USERDOES.1"},  // no directory: the current one
      {"", "", env.dir + "USERDOES."},
      {"12", env.dir + "nodes/", env.dir + "nodes/USERDOES.12"},
      {"3", "nodes/", env.dir + "nodes/USERDOES.3"},
  };
  for (const Case& c : cases) {
    WriteActivityFile(door, c.node, c.dir, kActivityText);
    EXPECT_EQ(ReadFile(c.file), kLine) << c.file;
    DeleteActivityFile(door, c.dir);
    EXPECT_NE(access(c.file.c_str(), F_OK), 0) << c.file;
  }
}

TEST_F(DoorActivity, ALinkPlantedAtItsNameIsReplacedNotWrittenThrough) {
  WriteFile(env.dir + "victim", "precious");
  ASSERT_EQ(symlink((env.dir + "victim").c_str(), (env.dir + "USERDOES.2").c_str()), 0);
  WriteActivityFile(door, "2", "", kActivityText);
  EXPECT_EQ(ReadFile(env.dir + "victim"), "precious");
  struct stat st {};
  ASSERT_EQ(lstat((env.dir + "USERDOES.2").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(env.dir + "USERDOES.2"), kLine);
}

// Every end of the program runs the kit's exit handling, which deletes the
// door's file with the kit's own, also where the two are not the same file.
TEST_F(DoorActivity, EveryEndDeletesIt) {
  const std::string file = env.dir + "USERDOES.1";
  struct Case {
    const char* name;
    void (*end)();
    int code;
  };
  const Case cases[] = {
      {"an orderly end", [] { Halt(0); }, 0},
      {"a run-time error", [] { FailWithRunTimeError(kErrDiskWrite); }, 101},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          WriteActivityFile(door, "1", "", kActivityText);
          if (ReadFile("USERDOES.1") != kLine) _exit(50);
          // Elsewhere when the exit handler runs: the name is kept absolute.
          if (chdir("/") != 0) _exit(51);
          c.end();
        },
        ::testing::ExitedWithCode(c.code), "")
        << c.name;
    EXPECT_NE(access(file.c_str(), F_OK), 0) << c.name;
  }
}

}  // namespace
