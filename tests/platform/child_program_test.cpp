// Running another program leaves none of its own descriptors behind.
#include "platform/child_program.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "support/open_descriptors.h"

namespace {

TEST(ChildProgram, LeavesNoDescriptorOpenWhetherItStartsOrNot) {
  struct Case {
    const char* program;
    int startError;  // 0: it runs
  } const cases[] = {
      {"true", 0},
      {"/nonexistent-quip-dir/program", ENOENT},   // named by its path
      {"no-such-program-for-quip-tests", ENOENT},  // looked for on PATH
      {"/dev/null", EACCES},                       // there, but not a program
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::set<int> before = OpenDescriptors();
    errno = 0;
    const bool started = RunChildProgram(c.program, {});
    const int err = errno;
    EXPECT_EQ(started, c.startError == 0);
    if (c.startError != 0) { EXPECT_EQ(err, c.startError); }
    EXPECT_EQ(OpenDescriptors(), before);
  }
}

}  // namespace
