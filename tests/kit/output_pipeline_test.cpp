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

// The files the pipeline was asked to show.
struct Arrivals {
  std::string shown;  // name, keys and paging of each file shown
};

uint8_t RecordShown(void* user, std::string_view name, std::string_view keys, uint8_t paging) {
  static_cast<Arrivals*>(user)->shown += std::string(name) + "/" + std::string(keys) + "/" + std::to_string(paging);
  return 0;
}

class OutputPipelineDriver : public ::testing::Test {
 protected:
  Arrivals arrivals;
  IncludeRunner saved;
  void SetUp() override {
    StartTestSession();
    UseMemoryLink();
    ThisHost().info.AnsiFlag = false;
    ThisHost().info.AvatarFlag = false;
    ConsoleGotoXY(1, 5);
    TakeSent();
    saved = KitOutput.include;
    KitOutput.include = IncludeRunner{&arrivals, RecordShown};
  }
  void TearDown() override { KitOutput.include = saved; }
};

// The stages below the channel never write through it by a call of their
// own: a plain caller's cursor moves and a prompt shown by its number are
// given back to the channel's driver, which writes them through the stages,
// and an included file is shown through the pipeline's include runner.
TEST_F(OutputPipelineDriver, WhatTheStagesGiveBackIsWrittenByTheDriver) {
  DoorGotoXY(4, 5);
  EXPECT_EQ(TakeSent(), "   ");
  WriteText("\x0B]068");
  EXPECT_EQ(TakeSent(), DoorPromptText(68));
  EXPECT_FALSE(DoorPromptText(68).empty());
  WriteText("\x0B!NEWS|");
  EXPECT_EQ(arrivals.shown, "NEWS/sS/1");
  // Plain text has nothing given back: it goes its own way.
  TakeSent();
  WriteText("text");
  EXPECT_EQ(TakeSent(), "text");
}

// What a code asks for is written where the code stands, between the text
// before it and the text after it, in the same piece and across pieces.
TEST_F(OutputPipelineDriver, ACodesOwnTextComesWhereTheCodeStands) {
  struct Case {
    const char* name;
    std::string write;
    std::string sent;
  };
  const std::string prompt = DoorPromptText(68);
  const Case cases[] = {
      {"a prompt", "a\x0B]068b", "a" + prompt + "b"},
      {"two prompts", "\x0B]068-\x0B]068.", prompt + "-" + prompt + "."},
      {"a move", "ab`X6:c", "ab   c"},
      {"a move back", "abcd`X3:e",
       "abcd\x08\x08"
       "e"},
      {"a move down", "ab`Y3:c", "ab\r\n\r\n  c"},
      {"a repeat", "<`D97,3:>", "<aaa>"},
      // The code's backquote ends the first piece, the rest starts the next.
      {"a move across pieces", std::string(127, '.') + "`X+3:!", std::string(127, '.') + "   !"},
  };
  for (const Case& c : cases) {
    ConsoleClearWindow(7);
    ConsoleGotoXY(1, 1);
    TakeSent();
    WriteText(c.write);
    EXPECT_EQ(TakeSent(), c.sent) << c.name;
  }
}
}  // namespace
