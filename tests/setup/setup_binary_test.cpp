// The real quipsetup program, a copy in a scratch directory (the data
// directory it edits, as the door's is its program's), with keys on its
// standard input, seen through its screen dump.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/run_program.h"
#include "support/test_env.h"

namespace {

// A directory holding a copy of quipsetup and nothing else.
std::string SetupDir() { return MakeDoorDir(QUIPSETUP_BIN, false); }

// Started from anywhere, it edits the file beside itself, where the door
// beside it reads it.
TEST(SetupBinary, EditsAndSavesInItsOwnDirectory) {
  const std::string dir = SetupDir();
  const std::string start = MakeScratchDir();
  const std::string dump = dir + "screen.bin";
  RunningProgram p = StartProgram(dir + "quipsetup", start, {"--screen-dump", dump});
  ASSERT_TRUE(WaitForDumpRow(dump, 1, "QUiPWALL.CFG NOT FOUND. USiNG DEFAULT VALUES", kSafetyNetMs));
  ASSERT_TRUE(WaitForDumpRow(dump, 22, "Quit", kSafetyNetMs));

  // Options panel, Maximum Name Length down to 33, the anonymous text, then
  // Quit and its prompt.
  const std::string down("\0P", 2), left("\0K", 2);
  TypeKeys(p, {{0, "\t" + down + left + left + down + " Sysop\r\t\r"}});
  ASSERT_TRUE(WaitForDumpRow(dump, 22, "Save? [Y/N]", kSafetyNetMs));
  const std::string screen = ReadFile(dump);
  EXPECT_EQ(DumpRow(screen, 17).substr(55, 4), "\xFA" + std::string("33") + "\xFA");
  EXPECT_EQ(DumpRow(screen, 18).substr(53, 20), "Sysop               ");
  EXPECT_EQ(DumpAttr(screen, 54, 18), 4);
  EXPECT_EQ(static_cast<unsigned char>(DumpRow(screen, 22)[33]), 0xED);
  EXPECT_EQ(DumpAttr(screen, 34, 22), 4);
  EXPECT_EQ(DumpAttr(screen, 41, 22), 15);

  // q is no answer to the prompt; y is.
  TypeKeys(p, {{0, "q"}, {0, "y"}});
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(dir + "QUIPWALL.CFG"),
            "1\r\n15\r\n33\r\n8\r\n7\r\n15\r\n2\r\n10\r\n15\r\n4\r\n4\r\n12\r\n15\r\n"
            "Sysop\r\n[CENSORED: BBS ADD]\r\n");
  EXPECT_NE(access((start + "QUIPWALL.CFG").c_str(), F_OK), 0);
  // It leaves a blank screen in light grey.
  const std::string last = ReadFile(dump);
  ASSERT_EQ(last.size(), 4000u);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(DumpRow(last, row), std::string(80, ' ')) << row;
  EXPECT_EQ(DumpAttr(last, 1, 1), 7);
}

// --home DIR: the file in DIR is read and written, whatever directory the
// program was started in; the screen dump still goes where it was named.
TEST(SetupBinary, HomeNamesTheDirectoryOfTheFile) {
  const std::string start = MakeScratchDir();
  const std::string home = MakeScratchDir();
  WriteFile(home + "QUIPWALL.CFG", "1\r\n9\r\n");
  RunningProgram p = StartProgram(QUIPSETUP_BIN, start, {"--home", home, "--screen-dump", "screen.bin"});
  ASSERT_TRUE(WaitForDumpRow(start + "screen.bin", 22, "Quit", kSafetyNetMs));
  // A colour step, Escape, and y once the prompt is up.
  TypeKeys(p, {{0, " \x1b"}});
  ASSERT_TRUE(TypeWhenShown(p, start + "screen.bin", 22, "Save? [Y/N]", "y", kSafetyNetMs));
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0);
  // Starting Color 9, one step on: 10; the rest as the short file read it.
  std::string zeros;
  for (int i = 3; i <= 13; ++i) zeros += "0\r\n";
  EXPECT_EQ(ReadFile(home + "QUIPWALL.CFG"), "1\r\n10\r\n" + zeros + "\r\n\r\n");
  EXPECT_NE(access((start + "QUIPWALL.CFG").c_str(), F_OK), 0);
}

TEST(SetupBinary, BadFileEndsWithAnErrorReport) {
  const std::string dir = SetupDir();
  WriteFile(dir + "QUIPWALL.CFG", "1\r\n15\r\nlong\r\n");
  RunningProgram p = StartProgram(dir + "quipsetup", dir, {});
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 106);
  EXPECT_EQ(ReadFile(dir + "QUIPWALL.CFG"), "1\r\n15\r\nlong\r\n");
}

}  // namespace

namespace {

// QUIPWALL.CFG a link another user put in the directory: neither read nor
// written through.
TEST(SetupBinary, AConfigurationLinkAnotherUserPlantedIsNeitherReadNorWritten) {
  const std::string dir = SetupDir();
  const std::string elsewhere = MakeScratchDir();
  WriteFile(elsewhere + "victim", "1\r\n9\r\n");
  ASSERT_EQ(symlink((elsewhere + "victim").c_str(), (dir + "QUIPWALL.CFG").c_str()), 0);
  ASSERT_EQ(lchown((dir + "QUIPWALL.CFG").c_str(), 65534, static_cast<gid_t>(-1)), 0);
  RunningProgram p = StartProgram(dir + "quipsetup", dir, {"--screen-dump", dir + "screen.bin"}, -1, true);
  // It ends as it starts: the keys are typed ahead for an editor that would
  // come up.
  TypeKeys(p, {{0, " \x1b"}, {0, "y"}});
  const ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(ReadFile(elsewhere + "victim"), "1\r\n9\r\n");
  const std::string line =
      "quipsetup: cannot read QUIPWALL.CFG in " + dir.substr(0, dir.size() - 1) +
      ": a symbolic link owned by uid 65534, neither this program's user nor the directory's owner\n";
  EXPECT_NE(run.errors.find(line), std::string::npos) << run.errors;
}

// A link another user plants while the editor runs: the save does not
// write through it, and says whose link it was.
TEST(SetupBinary, SavingDoesNotWriteThroughALinkAnotherUserPlanted) {
  const std::string dir = SetupDir();
  const std::string elsewhere = MakeScratchDir();
  RunningProgram p = StartProgram(dir + "quipsetup", dir, {"--screen-dump", dir + "screen.bin"}, -1, true);
  ASSERT_TRUE(WaitForDumpRow(dir + "screen.bin", 22, "Quit", kSafetyNetMs));
  // Planted while the editor runs, after it found no file.
  ASSERT_EQ(symlink((elsewhere + "victim").c_str(), (dir + "QUIPWALL.CFG").c_str()), 0);
  ASSERT_EQ(lchown((dir + "QUIPWALL.CFG").c_str(), 65534, static_cast<gid_t>(-1)), 0);
  TypeKeys(p, {{0, " \x1b"}});
  ASSERT_TRUE(TypeWhenShown(p, dir + "screen.bin", 22, "Save? [Y/N]", "y", kSafetyNetMs));
  const ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_NE(access((elsewhere + "victim").c_str(), F_OK), 0);
  const std::string line =
      "quipsetup: cannot write QUIPWALL.CFG in " + dir.substr(0, dir.size() - 1) +
      ": a symbolic link owned by uid 65534, neither this program's user nor the directory's owner\n";
  EXPECT_NE(run.errors.find(line), std::string::npos) << run.errors;
}

TEST(SetupBinary, AConfigurationThatIsAFifoEndsWithItsReason) {
  const std::string dir = SetupDir();
  ASSERT_EQ(mkfifo((dir + "QUIPWALL.CFG").c_str(), 0666), 0);
  RunningProgram p = StartProgram(dir + "quipsetup", dir, {}, -1, true);
  const ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_NE(run.errors.find("quipsetup: cannot read QUIPWALL.CFG in " + dir.substr(0, dir.size() - 1) +
                            ": it is a FIFO, not a regular file"),
            std::string::npos)
      << run.errors;
}

}  // namespace
