// The real quipwall program, run in a node directory with keys on its
// standard input, seen through its screen dump.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "platform/hostfs.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace {

std::string EmptyWall() {
  std::string s;
  for (int i = 0; i < 11; ++i) s += " \r\n(\r\n";
  return s;
}

TEST(DoorBinary, ShowsTheWallAndQuits) {
  const std::string dir = MakeNodeDir(QUIPWALL_BIN);
  const std::string door = dir + "quipwall";
  const std::string dump = dir + "screen.bin";
  RunningProgram p = StartProgram(door, dir, {"1", "--screen-dump", dump});
  ASSERT_TRUE(WaitForDumpRow(dump, 23, "QUiT", kSafetyNetMs));
  // The wall file was made in the program's own directory, and the activity
  // file in the node directory.
  EXPECT_EQ(ReadFile(dir + "QUIPWALL.DAT"), EmptyWall());
  EXPECT_EQ(ReadFile(HostNativePath(dir + "USERDOES.1")), "Writing lines in QuipWaller 1.5\r\n");
  std::string screen = ReadFile(dump);
  EXPECT_EQ(DumpRow(screen, 23).substr(16, 47), "   HANDLE       NAME     ANONYMOUS     QUiT    ");
  EXPECT_EQ(DumpAttr(screen, 52, 23), 0x1F);
  EXPECT_EQ(DumpAttr(screen, 17, 23), 0x08);
  // Right to HANDLE and Left back to QUIT, each once the menu shows the
  // item chosen (bright white on blue from its first column); then Enter.
  TypeKeys(p, {{0, std::string("\0M", 2)}});
  ASSERT_TRUE(WaitForDumpAttr(dump, 17, 23, 0x1F, kSafetyNetMs));
  TypeKeys(p, {{0, std::string("\0K", 2)}});
  ASSERT_TRUE(WaitForDumpAttr(dump, 52, 23, 0x1F, kSafetyNetMs));
  TypeKeys(p, {{0, "\r"}});
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(access(HostNativePath(dir + "USERDOES.1").c_str(), F_OK) == 0);
  // The last dump is the cleared screen.
  EXPECT_EQ(DumpRow(ReadFile(dump), 23), std::string(80, ' '));
  EXPECT_EQ(ReadFile(dir + "QUIPWALL.DAT"), EmptyWall());
}

TEST(DoorBinary, ALineTypedLandsOnTheWallAndInTheLog) {
  const std::string dir = MakeNodeDir(QUIPWALL_BIN);
  const std::string dump = dir + "screen.bin";
  RunningProgram p = StartProgram(dir + "quipwall", dir, {"1", "--screen-dump", dump});
  ASSERT_TRUE(WaitForDumpRow(dump, 23, "QUiT", kSafetyNetMs));
  // Right from QUIT is HANDLE; Enter opens the line.
  EXPECT_TRUE(ChooseHandleOnKeyboard(p, dump));
  ASSERT_TRUE(WaitForDumpRow(dump, 23, "Use Arrows to Choose Color", kSafetyNetMs));
  TypeKeys(p, {{0, "Hi there\r"}});
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0);
  const std::string wall = ReadFile(dir + "QUIPWALL.DAT");
  EXPECT_EQ(wall.substr(wall.size() - 9 - 18), "Demo \xE8 \r\n7H2i2 *t*h2e*r2e\r\n");
  const std::string log = ReadFile(dir + "QUIPWALL.LOG");
  EXPECT_NE(log.find(" RA01 \xEDQUiPWALLER\xED Demo Caller wrote: Hi there\r\n"), std::string::npos) << log;
}

nodefiles::Settings With(const std::vector<std::pair<std::string, std::string>>& values) {
  nodefiles::Settings s;
  std::string error;
  for (const auto& [k, v] : values) EXPECT_TRUE(nodefiles::Set(s, k, v, error)) << error;
  return s;
}

// With no node-file directory the kit keeps its activity file in the system
// directory and the door keeps its own in the node's: a hang-up deletes both.
TEST(DoorBinary, AHangUpDeletesBothActivityFiles) {
  const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, With({{"sysdir", "host/"}}));
  const std::string dump = dir + "screen.bin";
  RunningProgram p = StartProgram(dir + "quipwall", dir, {"1", "--screen-dump", dump});
  ASSERT_TRUE(WaitForDumpRow(dump, 23, "QUiT", kSafetyNetMs));
  EXPECT_EQ(ReadFile(dir + "USERDOES.1"), "Writing lines in QuipWaller 1.5\r\n");
  EXPECT_EQ(ReadFile(dir + "host/UserDoes.1"), "Using a door created with VESK v3.00\r\n");
  kill(p.pid, SIGHUP);
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(ReadFile(dir + "QUIPWALL.LOG").find("Carrier lost."), std::string::npos);
  EXPECT_NE(access((dir + "USERDOES.1").c_str(), F_OK), 0);
  EXPECT_NE(access((dir + "host/UserDoes.1").c_str(), F_OK), 0);
}

// A node-file directory named without its separator is a directory all the
// same: the door's file goes inside it, where the kit's goes.
TEST(DoorBinary, ANodeDirectoryWithoutItsSeparator) {
  const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, With({{"nodedir", "nodes"}}));
  ASSERT_EQ(mkdir((dir + "nodes").c_str(), 0755), 0);
  const std::string dump = dir + "screen.bin";
  RunningProgram p = StartProgram(dir + "quipwall", dir, {"1", "--screen-dump", dump});
  ASSERT_TRUE(WaitForDumpRow(dump, 23, "QUiT", kSafetyNetMs));
  EXPECT_EQ(ReadFile(HostNativePath(dir + "nodes/USERDOES.1")), "Writing lines in QuipWaller 1.5\r\n");
  EXPECT_NE(access((dir + "nodesUSERDOES.1").c_str(), F_OK), 0);
  TypeKeys(p, {{0, "\r"}});
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(access(HostNativePath(dir + "nodes/USERDOES.1").c_str(), F_OK), 0);
}

TEST(DoorBinary, MissingConfigurationEndsWithItsMessage) {
  const std::string dir = MakeNodeDir(QUIPWALL_BIN, false);
  const std::string dump = dir + "screen.bin";
  RunningProgram p = StartProgram(dir + "quipwall", dir, {"--screen-dump", dump});
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(DumpRow(ReadFile(dump), 1).substr(0, 32), "QuipWall.cfg not found. Quitting");
  EXPECT_EQ(DumpAttr(ReadFile(dump), 1, 1), 15);
  // Without a parameter the activity file is "USERDOES."; this end too
  // deletes it.
  EXPECT_NE(access((dir + "USERDOES.").c_str(), F_OK), 0);
  EXPECT_FALSE(access((dir + "QUIPWALL.DAT").c_str(), F_OK) == 0);
}

TEST(DoorBinary, BadNumberInConfigurationIsARunTimeError) {
  const std::string dir = MakeNodeDir(QUIPWALL_BIN, false);
  WriteFile(dir + "QUIPWALL.CFG", "1\r\n256\r\n");
  RunningProgram p = StartProgram(dir + "quipwall", dir, {"1"});
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 201);
  const std::string log = ReadFile(dir + "QUIPWALL.LOG");
  EXPECT_NE(log.find(" RA01 Runtime error 201 at "), std::string::npos) << log;
  EXPECT_NE(log.find(" within door, back to the BBS.\r\n"), std::string::npos) << log;
  EXPECT_FALSE(access((dir + "QUIPWALL.DAT").c_str(), F_OK) == 0);
}

}  // namespace
