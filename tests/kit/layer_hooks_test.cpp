// The calls that cross from a lower layer of the kit to a higher one: the
// output layer's hooks, which the session installs, and the link's start,
// which reports to the start-up code instead of writing anything itself.
#include <string>

#include <gtest/gtest.h>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/output/display_file.h"
#include "kit/output/output_channel.h"
#include "kit/output/session_above.h"
#include "kit/output/screen_writer.h"
#include "kit/session/session.h"
#include "kit/session/session_services.h"
#include "platform/console.h"
#include "platform/hostfs.h"
#include "platform/keyboard.h"
#include "support/harness_session.h"
#include "support/memory_link.h"
#include "support/test_env.h"

namespace {

class LayerHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    StartTestSession();
    UseMemoryLink();
    TakeSent();
  }
  // Every test session installs the hooks again.
  void TearDown() override { ConnectOutputToSession(ThisSession()); }
};

// A message from another node, waiting to be shown at the next clear screen.
std::string LeaveNodeMessage() {
  ThisHost().hostConfig[hostconfig::kMultiLine] = 1;
  SetRecString(ThisHost().hostConfig, kHostConfigSize, hostconfig::kNodeDir, 60, "");
  ThisHost().info.NodeNumber = 2;
  const std::string file = ThisHost().info.SystemDir + "NODE2.RA";
  WriteFile(HostNativePath(file), "Hello from node 1\r\n");
  return file;
}

// The session's hooks show what they connect; left uninstalled they do
// nothing, and the output layer goes on as if no key were ever pressed.
TEST_F(LayerHooks, NodeMessagesAtAClearScreenOnlyWithTheSessionsHooks) {
  for (const bool installed : {true, false}) {
    if (installed) {
      ConnectOutputToSession(ThisSession());
    } else {
      DisconnectOutputFromSession();
    }
    const std::string file = LeaveNodeMessage();
    DoorClrScr();
    EXPECT_EQ(HostExists(file), !installed) << installed;
    EXPECT_EQ(TakeSent().find("Hello from node 1") != std::string::npos, installed) << installed;
  }
}

TEST_F(LayerHooks, WithoutTheSessionNoKeyIsSeen) {
  DisconnectOutputFromSession();
  // An abort key typed at the keyboard stops nothing: no one looks.
  KeyboardPush("x");
  DoorSetAbortKeys("x");
  WriteText("all of it");
  EXPECT_EQ(TakeSent(), "all of it");
  EXPECT_FALSE(DoorAbortRequested());
  KitOutput.display.AbortKeys.clear();
  // A line read ends at once, empty, with its line end.
  EXPECT_EQ(DoorReadLine(), "");
  EXPECT_EQ(TakeSent(), "\r\n");
  // A whole screen comes back without a status line drawn over it.
  StatusPage() = 1;
  ConsoleGotoXY(1, 1);
  WriteText("kept");
  DoorRestoreScreen(DoorSaveScreen(1, 1, 80, 25));
  EXPECT_EQ(ScreenRow(1).substr(0, 4), "kept");
  EXPECT_EQ(ScreenRow(24), std::string(80, ' '));
}

// The output layer asks the session it was given, through the pointer its
// callbacks carry: keys queued in another session are the ones a line read
// and an abort check take, and this process's session keeps its own.
TEST_F(LayerHooks, TheOutputLayerReadsTheSessionItWasGiven) {
  Session other;
  ConnectOutputToSession(other);
  ThisSession().keys.RemoteKeyQueue = "kept";
  other.keys.RemoteKeyQueue = "hi\r";
  EXPECT_EQ(DoorReadLine(), "hi");
  other.keys.RemoteKeyQueue = "x";
  DoorSetAbortKeys("x");
  EXPECT_TRUE(DoorAbortRequested());
  KitOutput.display.AbortKeys.clear();
  EXPECT_EQ(ThisSession().keys.RemoteKeyQueue, "kept");
  ThisSession().keys.RemoteKeyQueue.clear();
}

// The same key reaches the output channel through the session's hook.
TEST_F(LayerHooks, AbortKeysSeenThroughTheSessionsKeyInput) {
  KeyboardPush("x");
  DoorSetAbortKeys("x");
  EXPECT_TRUE(DoorAbortRequested());
  KitOutput.display.AbortKeys.clear();
}

LinkDriver RefusingDriver() {
  LinkDriver driver = SilentLinkDriver();
  driver.init = [](LinkHandle&, uint16_t) { return false; };
  return driver;
}

// A link that does not start is the start-up code's to report: ComInit
// writes nothing, ends nothing, and says what to put right.
TEST(LinkStart, AFailureIsReturnedNotWritten) {
  ResetTestPlatform();
  static const LinkDriver refusing = RefusingDriver();
  struct Case {
    uint16_t port;
    bool ok;
    std::string note;
  };
  const Case cases[] = {
      {kNoPort, true, ""},
      {0, false, "COM1 of DORINFO1.DEF, /dev/ttyS0, could not be opened"},
      {3, false, "COM4 of DORINFO1.DEF, /dev/ttyS3, could not be opened"},
  };
  for (const Case& c : cases) {
    ComSetDriver(&refusing);
    ThisHost().com.ComPort = c.port;
    const ComInitResult result = ComInit();
    EXPECT_EQ(result.ok, c.ok) << c.port;
    EXPECT_NE(result.failureNote.find(c.note), std::string::npos) << result.failureNote;
    EXPECT_FALSE(ComCarrier());
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
  }
  ThisHost().com.ComPort = kNoPort;
}

}  // namespace
