#include "kit/output/output_state.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/link/session_info.h"
#include "kit/output/output_channel.h"
#include "kit/output/prompt_texts.h"
#include "kit/output/screen_writer.h"
#include "platform/console.h"
#include "support/memory_link.h"
#include "support/test_env.h"

namespace {

// What reached the top of the pipeline from the stages below it.
struct Arrivals {
  std::string written;
  std::string shown;  // name, keys and paging of each file shown
};

// Written text is noted and then written, as the real top does.
void Record(void* user, std::string_view text) {
  static_cast<Arrivals*>(user)->written += text;
  WriteText(text);
}
uint8_t RecordShown(void* user, std::string_view name, std::string_view keys, uint8_t paging) {
  static_cast<Arrivals*>(user)->shown += std::string(name) + "/" + std::string(keys) + "/" + std::to_string(paging);
  return 0;
}

class OutputPipelineEntry : public ::testing::Test {
 protected:
  Arrivals arrivals;
  PipelineEntry saved;
  void SetUp() override {
    StartTestSession();
    UseMemoryLink();
    ThisHost().info.AnsiFlag = false;
    ThisHost().info.AvatarFlag = false;
    ConsoleGotoXY(1, 5);
    TakeSent();
    saved = KitOutput.entry;
    KitOutput.entry = PipelineEntry{&arrivals, Record, RecordShown};
  }
  void TearDown() override { KitOutput.entry = saved; }
};

// The stages below the channel never write through it by a call of their
// own: a plain caller's cursor moves, a prompt shown by its number and an
// included file all come back in at the top, through the entry.
TEST_F(OutputPipelineEntry, WhatTheStagesWriteComesBackInAtTheTop) {
  DoorGotoXY(4, 5);
  EXPECT_EQ(arrivals.written, "   ");
  EXPECT_EQ(TakeSent(), "   ");
  arrivals.written.clear();
  WriteText("\x0B]068");
  EXPECT_EQ(arrivals.written, DoorPromptText(68));
  EXPECT_FALSE(arrivals.written.empty());
  WriteText("\x0B!NEWS|");
  EXPECT_EQ(arrivals.shown, "NEWS/sS/1");
  // The channel itself is the top: what is written there goes its own way.
  arrivals.written.clear();
  TakeSent();
  WriteText("text");
  EXPECT_EQ(arrivals.written, "");
  EXPECT_EQ(TakeSent(), "text");
}

}  // namespace
