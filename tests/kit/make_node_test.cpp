// The make_node fixture writer, run as a program, and the kit reading what
// it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/link/session_info.h"
#include "kit/output/kit_log.h"
#include "kit/output/output_channel.h"
#include "kit/session/host_files.h"
#include "platform/halt.h"
#include "platform/hostfs.h"
#include "support/test_env.h"

namespace {

struct ToolRun {
  // The exit status, or -1 when the command could not be started or did not end by exiting
  // normally.
  int code;
  std::string output;  // standard output and error
};

// Wraps an argument in single quotes so that the shell passes it on as one word, blanks included.
// A quote inside it closes the string, adds an escaped quote and opens the string again: it's
// becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the tool through the shell, each argument quoted on its own, with standard error joined to
// the pipe so that tests can look for messages in one string. The pipe is read to its end before
// pclose, so the tool cannot block on a full pipe while we wait for it.
ToolRun MakeNode(const std::vector<std::string>& args) {
  std::string cmd = Quote(MAKE_NODE_BIN);
  for (const std::string& a : args) cmd += " " + Quote(a);
  cmd += " 2>&1";
  ToolRun run{-1, {}};
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
  // pclose gives a wait status, not an exit code, so it has to be unpacked first.
  const int status = pclose(p);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
std::string Text(const std::string& rec, size_t offset) { return RecString(Bytes(rec), rec.size(), offset); }
uint16_t Word(const std::string& rec, size_t offset) { return RecWord(Bytes(rec), offset); }

// Looks at the bytes from `from` up to but not including `to`. The caller must know that the
// record is at least `to` bytes long, which is why the tests assert the file's size first.
bool AllZero(const std::string& rec, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (rec[i] != '\0') return false;
  return true;
}

TEST(MakeNode, DefaultsMakeALocalDemoNode) {
  // The separator at the end matters: file names are appended directly, and the system directory
  // in the configuration is compared with this exact string.
  const std::string dir = MakeScratchDir() + "node1/";
  const ToolRun run = MakeNode({dir});
  ASSERT_EQ(run.code, 0) << run.output;

  const std::string config = ReadFile(dir + "CONFIG.RA");
  // A fatal check, since the reads below use fixed offsets and must not run on a short file.
  ASSERT_EQ(config.size(), kHostConfigSize);
  EXPECT_EQ(Word(config, hostconfig::kVersion), 0x0200);
  EXPECT_EQ(Text(config, hostconfig::kSystemDir), dir);
  EXPECT_EQ(Text(config, hostconfig::kLogFileName), "QUIPWALL.LOG");
  EXPECT_EQ(config[hostconfig::kMultiLine], 1);
  EXPECT_EQ(config[hostconfig::kStatusBack], 7);
  EXPECT_EQ(Text(config, hostconfig::kNodeDir), "");
  EXPECT_TRUE(AllZero(config, 3027 + 1, kHostConfigSize));

  EXPECT_EQ(ReadFile(dir + "MODEM.RA").size(), kModemConfigSize);

  const std::string exitinfo = ReadFile(dir + "EXITINFO.BBS");
  ASSERT_EQ(exitinfo.size(), kExitInfoSize);
  EXPECT_EQ(Word(exitinfo, exitinfo::kSpeed), 0);
  EXPECT_EQ(Text(exitinfo, exitinfo::kCallerName), "Demo Caller");
  EXPECT_EQ(Text(exitinfo, exitinfo::kHandle), "Demo");
  EXPECT_EQ(exitinfo[exitinfo::kAttr], 0x0A);  // ANSI and clear-screen codes
  EXPECT_EQ(exitinfo[exitinfo::kAttr2], 0);
  EXPECT_EQ(Word(exitinfo, 691), 100);
  EXPECT_EQ(Word(exitinfo, exitinfo::kMinutesLeft), 60);
  EXPECT_EQ(exitinfo[exitinfo::kStatusPage], 10);
  // The ends are exclusive, so these two ranges cover 1318 to 1970 and 2277 to the last byte; what
  // lies between them is not compared here.
  EXPECT_TRUE(AllZero(exitinfo, 1318, 1971));
  EXPECT_TRUE(AllZero(exitinfo, 2277, kExitInfoSize));

  const std::string useron = ReadFile(dir + "USERON.BBS");
  // Exactly one record: without an `other` setting the caller is the only one listed.
  ASSERT_EQ(useron.size(), kUserOnSize);
  EXPECT_EQ(Text(useron, 0), "Demo Caller");
  EXPECT_EQ(Text(useron, 36), "Demo");
  EXPECT_EQ(useron[72], 1);

  // The caller's name is split at the blank into two lines, while the speed of 0 and the 60
  // minutes agree with the exit record above.
  EXPECT_EQ(ReadFile(dir + "DORINFO1.DEF"),
            "QuipWall Demo BBS\r\nThe\r\nSysop\r\nCOM1\r\n0 BAUD,N,8,1\r\n0\r\nDemo\r\nCaller\r\n"
            "Somewhere\r\n1\r\n100\r\n60\r\n-1\r\n");
}

// Runs the same arguments twice and changes only the settings file between the runs, so the first
// failure can come from nothing but the file.
TEST(MakeNode, SettingsFromTheCommandLineAndAFile) {
  const std::string dir = MakeScratchDir();
  const std::string settings = dir + "node.cfg";
  // Neither directory ends in a separator here, yet the files are found beneath them, so the tool
  // has to add one itself.
  const std::vector<std::string> args = {
      dir + "node",           "name=Ada Lovelace", "handle=Ada",    "-f", settings, "com=2", "node=3", "multiline=0",
      "sysdir=" + dir + "ra", "other=Bob Smith@2", "version=0x0300"};
  WriteFile(settings, "# a remote caller\r\nspeed=2400\r\n\r\ncolour=3\r\n");
  const ToolRun bad = MakeNode(args);
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.output.find("node.cfg:4: unknown setting: colour"), std::string::npos) << bad.output;

  // Blanks around the name and the equals sign are accepted, and an explicit 0 for the minutes
  // must be kept, not taken for a missing value and turned into the default 60.
  WriteFile(settings, "# a remote caller\r\nspeed=2400\r\n\r\n  status = 3\r\nminutes=0\r\n");
  const ToolRun ok = MakeNode(args);
  ASSERT_EQ(ok.code, 0) << ok.output;
  // A single-line host keeps the caller's files in its system directory.
  EXPECT_FALSE(HostExists(dir + "node/EXITINFO.BBS"));
  EXPECT_FALSE(HostExists(dir + "node/USERON.BBS"));
  const std::string config = ReadFile(dir + "node/CONFIG.RA");
  EXPECT_EQ(Word(config, hostconfig::kVersion), 0x0300);
  EXPECT_EQ(config[hostconfig::kMultiLine], 0);
  // The directory is stored as it was given, with no separator added.
  EXPECT_EQ(Text(config, hostconfig::kSystemDir), dir + "ra");

  const std::string exitinfo = ReadFile(dir + "ra/EXITINFO.BBS");
  EXPECT_EQ(Word(exitinfo, exitinfo::kSpeed), 2400);
  EXPECT_EQ(Word(exitinfo, exitinfo::kMinutesLeft), 0);
  EXPECT_EQ(exitinfo[exitinfo::kStatusPage], 3);
  EXPECT_EQ(Text(exitinfo, exitinfo::kCallerName), "Ada Lovelace");

  const std::string useron = ReadFile(dir + "ra/USERON.BBS");
  // The other caller comes first and our own record last, each with its node number in byte 72, so
  // Bob's 2 is at 72 and Ada's 3 at kUserOnSize + 72.
  ASSERT_EQ(useron.size(), 2 * kUserOnSize);
  EXPECT_EQ(Text(useron, 0), "Bob Smith");
  EXPECT_EQ(useron[72], 2);
  EXPECT_EQ(Text(useron, kUserOnSize), "Ada Lovelace");
  EXPECT_EQ(useron[kUserOnSize + 72], 3);

  const std::string dorinfo = ReadFile(dir + "ra/DORINFO1.DEF");
  // The search text begins with a line end, so COM2 has to start a line of its own.
  EXPECT_NE(dorinfo.find("\r\nCOM2\r\n2400 BAUD,N,8,1\r\n0\r\nAda\r\nLovelace\r\n"), std::string::npos) << dorinfo;
}

TEST(MakeNode, RefusesWhatItCannotWrite) {
  const std::string dir = MakeScratchDir();
  // Each case must end with code 2 and name its problem. Several sit just past a limit: 36
  // characters where 35 fit, and 65536, one more than 16 bits hold.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{dir, "colour=3"}, "unknown setting: colour"},
      {{dir, "name=" + std::string(36, 'x')}, "name: longer than 35 characters"},
      {{dir, "minutes=65536"}, "bad value for minutes: 65536"},
      {{dir, "ansi=yes"}, "bad value for ansi: yes"},
      {{dir, "pagestart=8:00"}, "bad value for pagestart: 8:00"},
      {{dir, "files=config,users"}, "bad value for files: config,users"},
      {{dir, "other=Bob"}, "other: expected NAME@NODE"},
      {{dir, dir}, "unexpected argument"},
  };
  for (const Case& c : cases) {
    const ToolRun run = MakeNode(c.args);
    EXPECT_EQ(run.code, 2) << c.message;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  // All the cases share this directory, so one look after the loop shows that no refused run had
  // already written the configuration.
  EXPECT_FALSE(HostExists(dir + "CONFIG.RA"));

  const ToolRun help = MakeNode({"--help"});
  EXPECT_EQ(help.code, 0);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(help.output.rfind("usage: make_node", 0), 0u) << help.output;
  EXPECT_NE(help.output.find("multiline="), std::string::npos);
}

// What make_node writes is a host the kit starts up with.
TEST(MakeNode, TheKitReadsTheNodeItWrites) {
  StartTestSession();
  const std::string dir = MakeScratchDir();
  // The other caller has our name but node 9. A reader that stopped at the first matching name
  // would report node 9 and record 0.
  const ToolRun run = MakeNode({dir, "name=Ada Lovelace", "com=2", "node=3", "other=Ada Lovelace@9", "avatar=1"});
  ASSERT_EQ(run.code, 0) << run.output;
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  const std::string savedCwd = HostCurrentDir();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // If the kit ends the program while reading, this handler turns that into a message and exit
  // code 1, so it cannot pass for a successful run. The earlier handler is kept and put back once
  // the reading is done.
  const ProgramExitHandler savedExit = AtProgramExit([] {
    std::fputs("the program ended in the middle of the test\n", stderr);
    std::_Exit(1);
  });
  RestoreConsoleStreams();
  ThisHost().info.StartDir = dir;
  ThisHost().info.ExitInfoPath = FullHostPath(dir + "EXITINFO.BBS");
  DetectHost();
  ReadExitInfo();
  ReadDropFiles();
  AtProgramExit(savedExit);
  ASSERT_EQ(chdir(savedCwd.c_str()), 0);
  EXPECT_TRUE(ThisHost().info.HostFound);
  EXPECT_TRUE(ThisHost().info.ModemConfigRead);
  EXPECT_EQ(ThisHost().info.SystemDir, dir);
  EXPECT_EQ(ExitInfoString(exitinfo::kCallerName), "Ada Lovelace");
  // No ansi setting was given, so this flag comes from the tool's default, while AVATAR was asked
  // for.
  EXPECT_TRUE(ThisHost().info.AnsiFlag);
  EXPECT_TRUE(ThisHost().info.AvatarFlag);
  EXPECT_EQ(ThisHost().info.ComNumber, 2);
  EXPECT_EQ(ThisHost().info.NodeNumber, 3);  // the caller's own record comes last
  EXPECT_EQ(ThisHost().info.UserOnRecord, 1);
}

}  // namespace
