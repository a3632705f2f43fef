/*
 * Checks how the program settles whether a caller's terminal shows UTF-8 or code page 437, and
 * what the choice does to bytes on the link. The probe sends one character that is two bytes in
 * UTF-8 and asks where the cursor stands: column 2 means one glyph was drawn, so UTF-8, and column
 * 3 means two. The tests put the caller's bytes in MemoryLink.incoming, run ChooseCallerCharset,
 * then look at ComUtf8, the bytes sent and the keys left for the door.
 */
#include "kit/session/charset_probe.h"

#include <gtest/gtest.h>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/session/key_input.h"
#include "platform/clock.h"
#include "platform/host_options.h"
#include "support/memory_link.h"
#include "support/test_env.h"

namespace {

class CharsetChoice : public ::testing::Test {
 protected:
  // Tests that loop over cases call this again for each one, so a case starts as an ANSI caller
  // with an empty key queue and nothing left over in the sent bytes.
  void SetUp() override {
    StartTestSession();
    UseMemoryLink();
    ThisHost().info.AnsiFlag = true;
    ThisHost().info.AvatarFlag = false;
    TakeSent();
    ThisSession().keys.RemoteKeyQueue.clear();
  }
  // HostOptions is global, so a charset set by one test would otherwise carry over into the next.
  void TearDown() override { HostOptions = HostOptionValues{}; }
};

TEST(CursorReports, AreFoundAmongOtherBytes) {
  struct Case {
    const char* received;
    int column;
  };
  // A report needs both numbers and the final R; without them the column is -1. The Up key's ESC [
  // A ahead of a report must not hide it.
  const Case cases[] = {{"\x1b[12;2R", 2}, {"ab\x1b[1;3Rcd", 3}, {"\x1b[A\x1b[5;2R", 2},
                        {"\x1b[12;2", -1}, {"\x1b[;2R", -1},     {"\x1b[12R", -1},
                        {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(FindCursorReport(c.received).column, c.column) << c.received;
}

TEST_F(CharsetChoice, AutoAsksAnAnsiCallersTerminal) {
  struct Case {
    const char* what;
    std::string answer;
    bool utf8;
    std::string keptKeys;
  };
  const Case cases[] = {
      {"one column moved", "\x1b[7;2R", true, ""},
      {"two columns moved", "\x1b[7;3R", false, ""},
      {"no answer", "", false, ""},
      {"keys typed around the answer", "x\x1b[7;2Ry", true, "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    HostOptions.charset = CallerCharset::Auto;
    MemoryLink.incoming = c.answer;
    const uint32_t before = TickCount();
    ChooseCallerCharset(ThisSession().keys);
    EXPECT_EQ(ComUtf8(), c.utf8);
    EXPECT_EQ(TakeSent(), "\r\xC3\xA9\x1b[6n\r\x1b[K");
    // Keys typed meanwhile reach the door: those read with the answer are
    // queued, the rest wait on the link.
    std::string kept = ThisSession().keys.RemoteKeyQueue;
    while (ComCharReady()) kept += static_cast<char>(ComReadChar());
    EXPECT_EQ(kept, c.keptKeys);
    EXPECT_LE(TickCount() - before, 20u);  // about a second of the manual clock at most
  }
}

// An answer that comes after the probe gave up is no key of the caller's.
TEST_F(CharsetChoice, AnAnswerTooLateForTheProbeNeverReachesTheDoor) {
  HostOptions.charset = CallerCharset::Auto;
  ChooseCallerCharset(ThisSession().keys);
  EXPECT_FALSE(ComUtf8());
  MemoryLink.incoming = "\x1b[7;2Rq";
  EXPECT_EQ(DoorReadKey(), 'q');
  EXPECT_FALSE(DoorKeyPressed());
}

TEST_F(CharsetChoice, OnlyAnsiCallersAreAskedAndAvatarStaysAPc) {
  struct Case {
    const char* what;
    bool ansi, avatar;
    CallerCharset charset;
    bool utf8;
  };
  const Case cases[] = {
      {"plain, auto", false, false, CallerCharset::Auto, false},
      {"avatar, auto", false, true, CallerCharset::Auto, false},
      {"avatar, utf8", false, true, CallerCharset::Utf8, false},
      {"plain, utf8", false, false, CallerCharset::Utf8, true},
      {"ansi, utf8", true, false, CallerCharset::Utf8, true},
      {"ansi, cp437", true, false, CallerCharset::Cp437, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ThisHost().info.AnsiFlag = c.ansi;
    ThisHost().info.AvatarFlag = c.avatar;
    HostOptions.charset = c.charset;
    // The answer of a UTF-8 terminal is already waiting, so in the Auto cases a probe run by
    // mistake would turn ComUtf8 on.
    MemoryLink.incoming = "\x1b[7;2R";
    ChooseCallerCharset(ThisSession().keys);
    EXPECT_EQ(ComUtf8(), c.utf8);
    EXPECT_EQ(TakeSent(), "");  // nobody else is asked
  }
}

// On a UTF-8 link the door's bytes go out encoded and the caller's come in
// decoded, at the kit's send and read.
TEST_F(CharsetChoice, AUtf8LinkEncodesAndDecodes) {
  ComSetUtf8(true);
  ComSendString("\x1b[1m\xE8 ");
  ComSendChar('\xB0');
  EXPECT_EQ(TakeSent(), "\x1b[1m\xCE\xA6 \xE2\x96\x91");
  MemoryLink.incoming = "caf\xC3\xA9\xE2\x82\xAC!";
  std::string read;
  while (ComCharReady()) read += static_cast<char>(ComReadChar());
  // The two bytes C3 A9 come in as the one byte 82h; the euro sign, which code page 437 lacks,
  // gives no byte at all.
  EXPECT_EQ(read, "caf\x82!");
}

}  // namespace
