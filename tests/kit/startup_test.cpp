/*
 * Checks that DoorInit loads a session from real node files: a helper writes chosen caller
 * settings into a fresh directory and points the RA environment variable at it before start-up
 * runs.
 */
#include "kit/session/startup.h"

#include <gtest/gtest.h>

#include "kit/link/session_info.h"
#include "kit/output/screen_writer.h"
#include "support/test_env.h"
#include "tools/node_files.h"

namespace {

// A fresh platform with a host whose caller has the given settings.
TestEnv HostWith(std::initializer_list<std::pair<const char*, const char*>> kv) {
  // The platform is reset first, since the log path and the node files need its directory.
  TestEnv env = ResetTestPlatform();
  nodefiles::Settings s;
  std::string error;
  for (const auto& [k, v] : kv) EXPECT_TRUE(nodefiles::Set(s, k, v, error)) << error;
  EXPECT_TRUE(nodefiles::Set(s, "log", env.dir + "HOST.LOG", error)) << error;
  EXPECT_TRUE(nodefiles::WriteNode(env.dir, s, error)) << error;
  setenv("RA", env.dir.c_str(), 1);
  return env;
}

TEST(Startup, ALocalCallerFromTheHostFiles) {
  HostWith({{"name", "Ada Lovelace"}, {"handle", "Countess"}, {"status", "0"}, {"node", "3"}, {"avatar", "1"}});
  DoorInit();
  EXPECT_TRUE(ThisHost().info.KitStarted);
  EXPECT_TRUE(ThisHost().info.LocalMode);
  EXPECT_EQ(ThisHost().info.NodeNumber, 3);
  EXPECT_EQ(ExitInfoString(exitinfo::kHandle), "Countess");
  EXPECT_EQ(StatusPage(), 10);  // page 0: no status line
  EXPECT_EQ(Emulation(), EmulationKind::Avatar);
  // A second call changes nothing.
  ThisHost().info.NodeNumber = 9;
  DoorInit();
  EXPECT_EQ(ThisHost().info.NodeNumber, 9);
}

TEST(Startup, ARemoteSessionWithoutACallerNameHasNoCarrier) {
  TestEnv env = HostWith({{"speed", "2400"}, {"name", ""}});
  // DoorInit ends the process with code 0, so it runs in a child; the log it leaves in the shared
  // directory is read by the parent.
  EXPECT_EXIT(DoorInit(), ::testing::ExitedWithCode(0), "");
  EXPECT_NE(ReadFile(env.dir + "HOST.LOG").find(" Carrier lost.\r\n"), std::string::npos);
}

}  // namespace
