// Every end runs the exit handler first, then the platform's clean-up steps
// in the order they were added, each with the user pointer it came with.
#include "platform/halt.h"

#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

namespace {

void Say(const char* text) { [[maybe_unused]] ssize_t n = write(STDERR_FILENO, text, std::strlen(text)); }
void SayUser(void* text) { Say(static_cast<const char*>(text)); }

TEST(HaltDeathTest, StepsRunAfterTheHandlerInOrderWithTheirOwnUserPointers) {
  EXPECT_EXIT(
      {
        static char first[] = "[first]";
        static char second[] = "[second]";
        AtProgramExit([] { Say("[handler]"); });
        AddPlatformTeardown(TeardownStep{first, SayUser});
        AddPlatformTeardown(TeardownStep{first, nullptr});  // nothing to run: left out
        AddPlatformTeardown(TeardownStep{second, SayUser});
        Halt(3);
      },
      ::testing::ExitedWithCode(3), "^\\[handler\\]\\[first\\]\\[second\\]$");
}

}  // namespace
