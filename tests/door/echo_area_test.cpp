/*
 * Checks how an echo area, a directory with one file per message, numbers its messages, keeps them
 * whole and lists them. Each test starts from a scratch directory whose path ends in a slash and
 * hands it to WriteNewMessage or ListAreaMessages. A successful write gives back its number in n,
 * and a failure leaves its reason in error.
 */
#include "door/echo_area.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "support/test_env.h"

namespace {

TEST(EchoArea, NewMessagesTakeTheNextFreeNumberFromTwo) {
  const std::string dir = MakeScratchDir();
  uint32_t n = 0;
  std::string error;
  // 1.msg belongs to the tosser (its high-water record), even when absent.
  ASSERT_TRUE(WriteNewMessage(dir, "first", n, error)) << error;
  EXPECT_EQ(n, 2u);
  WriteFile(dir + "1.msg", "tosser");
  WriteFile(dir + "9.MSG", "upper case counts too");
  WriteFile(dir + "notes.txt", "x");
  WriteFile(dir + "12x.msg", "not a message name");
  // The highest number present is 9, so this one takes 10. The gap from 3 to 8 is not filled, and
  // 12x.msg does not push the number to 13.
  ASSERT_TRUE(WriteNewMessage(dir, "second", n, error)) << error;
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(ReadFile(dir + "10.msg"), "second");
  EXPECT_EQ(DirectoryNames(dir), (std::set<std::string>{"1.msg", "2.msg", "9.MSG", "10.msg", "notes.txt", "12x.msg"}));
  std::vector<uint32_t> numbers;
  ASSERT_TRUE(ListAreaMessages(dir, numbers, error));
  // 1.msg exists by now and is still not listed.
  EXPECT_EQ(numbers, (std::vector<uint32_t>{2, 9, 10}));
}

// Writers on several nodes at once: every message whole, no number taken
// twice, no temporary file left.
TEST(EchoArea, WritersAtOnceNeverShareANumber) {
  const std::string dir = MakeScratchDir();
  constexpr int kWriters = 8, kEach = 25;
  std::vector<pid_t> kids;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit so that it does not run the parent's test clean-up, and its
    // exit status carries the result.
    if (pid == 0) {
      for (int i = 0; i < kEach; ++i) {
        uint32_t n;
        std::string error;
        if (!WriteNewMessage(dir, std::string(4000, static_cast<char>('a' + w)), n, error)) _exit(1);
      }
      _exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::set<std::string> names = DirectoryNames(dir);
  // 8 writers times 25 messages make 200 files. A shared number would lose one, a leftover
  // temporary file would add one.
  EXPECT_EQ(names.size(), static_cast<size_t>(kWriters * kEach));
  for (int n = 2; n < 2 + kWriters * kEach; ++n) {
    const std::string body = ReadFile(dir + std::to_string(n) + ".msg");
    ASSERT_EQ(body.size(), 4000u) << n;
    // Each writer repeats a single letter, so a second letter would mean two messages were mixed.
    EXPECT_EQ(body.find_first_not_of(body[0]), std::string::npos) << n;
  }
}

TEST(EchoArea, AMissingDirectoryIsAReasonNotACrash) {
  const std::string dir = MakeScratchDir() + "gone/";
  uint32_t n = 0;
  std::string error;
  EXPECT_FALSE(WriteNewMessage(dir, "x", n, error));
  EXPECT_NE(error.find(dir), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  std::vector<uint32_t> numbers;
  EXPECT_FALSE(ListAreaMessages(dir, numbers, error));
}

}  // namespace
