// The door among files other local users may put in its directories: a FIFO
// or a device at the name of a file it reads never holds it up, and a link
// another user planted at the name of a file it writes is not written
// through. Each refusal names the file and why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/hostfs.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace {

constexpr uid_t kOther = 65534;  // nobody: not the door's user, nor the directory's owner

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct FifoCase {
  const char* file;  // made a FIFO in the node directory (which is also the door's)
  bool sessionRuns;  // optional: the door goes on as without the file
  int exitCode;
  const char* message;  // on standard error or in the log
};

TEST(HostileFiles, AFileThatIsAFifoNeverHoldsTheDoorUp) {
  const FifoCase cases[] = {
      {"QUIPWALL.CFG", false, 0, "cannot read QUIPWALL.CFG in @: it is a FIFO, not a regular file"},
      {"QUIPWALL.DAT", false, 0, "cannot read @QUIPWALL.DAT: it is a FIFO, not a regular file"},
      {"EXITINFO.BBS", false, 0, "cannot read @EXITINFO.BBS: it is a FIFO, not a regular file"},
      {"CONFIG.RA", false, 0, "CONFIG.RA cannot be read: it is a FIFO, not a regular file"},
      {"MODEM.RA", true, 0, "Refused @MODEM.RA: it is a FIFO, not a regular file"},
      {"DORINFO1.DEF", true, 0, "Refused @DORINFO1.DEF: it is a FIFO, not a regular file"},
      {"USERON.BBS", true, 0, "Refused @USERON.BBS: it is a FIFO, not a regular file"},
      {"QUIPWALL.FTN", true, 0, "QuipWall echo link off: @QUIPWALL.FTN: it is a FIFO, not a regular file"},
      {"LANGUAGE.RA", true, 0, "Refused @LANGUAGE.RA: it is a FIFO, not a regular file"},
  };
  for (const FifoCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string dir = MakeNodeDir(QUIPWALL_BIN);
    const std::string path = HostNativePath(dir + c.file);
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    // Held open for reading: whatever were written through the FIFO would
    // wait there.
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string dump = dir + "screen.bin";
    RunningProgram door = StartProgram(dir + "quipwall", dir, {"1", "--screen-dump", dump}, -1, true);
    // Enter on QUIT once the wall is up.
    if (c.sessionRuns) { EXPECT_TRUE(TypeWhenShown(door, dump, 23, "QUiT", "\r", kSafetyNetMs)); }
    const ProgramRun run = FinishProgram(door, kSafetyNetMs);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
    // Nothing was written through the FIFO, nor put in its place.
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0) << "written through the FIFO";
    close(reader);
    struct stat st {};
    EXPECT_TRUE(lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    std::string message = c.message;
    if (const size_t at = message.find('@'); at != std::string::npos) message.replace(at, 1, dir);
    const std::string log = ReadFile(dir + "QUIPWALL.LOG");
    EXPECT_TRUE(Has(run.errors, message) || Has(log, message)) << message << "\n" << run.errors << "\n" << log;
    // A file the start needs ends the door with its reason, not with a
    // run-time error that names neither the file nor why.
    EXPECT_FALSE(Has(log, "Runtime error")) << log;
    // An optional file refused is as good as none: the session runs to its
    // end, and the log says it once however often the file was looked for.
    if (c.sessionRuns) {
      EXPECT_FALSE(Has(log, "Runtime error")) << log;
      EXPECT_EQ(log.find(message), log.rfind(message)) << log;
    }
  }
}

// A DOOR32.SYS host's drop file that is a FIFO: refused at once, named.
TEST(HostileFiles, ADropFileThatIsAFifoIsRefusedAtOnce) {
  const std::string doorDir = MakeDoorDir(QUIPWALL_BIN, true);
  const std::string nodeDir = MakeScratchDir();
  const std::string file = nodeDir + "door32.sys";
  ASSERT_EQ(mkfifo(file.c_str(), 0666), 0);
  RunningProgram door = StartProgram(doorDir + "quipwall", nodeDir, {"--door32", file}, -1, true);
  const ProgramRun run = FinishProgram(door, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 1);
  const std::string log = ReadFile(doorDir + "VESK.LOG");
  EXPECT_TRUE(Has(log, " RA01 " + file + ": cannot be read (it is a FIFO, not a regular file)")) << log;
  EXPECT_TRUE(Has(run.errors, file)) << run.errors;
}

// In a DOOR32.SYS session the refusal goes to the session's log too.
TEST(HostileFiles, ADoor32SessionLogsARefusedLink) {
  const std::string doorDir = MakeDoorDir(QUIPWALL_BIN, true);
  const std::string nodeDir = MakeScratchDir();
  const std::string area = MakeScratchDir();
  const std::string elsewhere = MakeScratchDir();
  WriteFile(doorDir + "QUIPWALL.FTN", "Area " + area + "\r\nAddress 2:250/1\r\nTag BBSA\r\nOrigin A\r\n");
  // A local session (comm type 0): the keys come from standard input.
  WriteFile(nodeDir + "DOOR32.SYS",
            "0\r\n0\r\n38400\r\nTestBBS 1.0\r\n7\r\nAda Lovelace\r\nCountess\r\n100\r\n30\r\n1\r\n3\r\n");
  const std::string mid = doorDir + "QUIPWALL.MID";
  ASSERT_EQ(symlink((elsewhere + "victim").c_str(), mid.c_str()), 0);
  ASSERT_EQ(lchown(mid.c_str(), kOther, static_cast<gid_t>(-1)), 0);
  const std::string dump = doorDir + "screen.bin";
  RunningProgram door = StartProgram(doorDir + "quipwall", nodeDir, {"--door32", "DOOR32.SYS", "--screen-dump", dump});
  ASSERT_TRUE(WaitForDumpRow(dump, 23, "QUiT", kSafetyNetMs));
  EXPECT_TRUE(ChooseHandleOnKeyboard(door, dump));
  ASSERT_TRUE(WaitForDumpRow(dump, 23, "Use Arrows to Choose Color", kSafetyNetMs));
  // A stored line ends the session.
  TypeKeys(door, {{0, "Hello\r"}});
  const ProgramRun run = FinishProgram(door, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(access((elsewhere + "victim").c_str(), F_OK), 0);
  const std::string log = ReadFile(doorDir + "VESK.LOG");
  EXPECT_TRUE(Has(log, " RA03 Refused " + mid + ": a symbolic link owned by uid 65534")) << log;
  EXPECT_TRUE(Has(log, "Ada Lovelace wrote: Hello")) << log;
}

// The host's own files, the log and the echo link's files, each a link
// another user put in the (root's) node directory to a file of someone
// else's: neither read nor written through.
TEST(HostileFiles, ALinkAnotherUserPlantedIsNotWrittenThrough) {
  struct Case {
    const char* file;
    const char* where;  // where the refusal shows: "log" or "stderr"
    bool named;         // the door names the file with its directory
    bool import;        // --wall-import, not a caller's session
    bool startFails;    // a file the start needs: the door ends there
  };
  // The host names its log as the sysop wrote it in CONFIG.RA: here without
  // a directory.
  const Case cases[] = {
      {"EXITINFO.BBS", "log", true, false, true},
      {"QUIPWALL.LOG", "stderr", false, false, false},
      {"QUIPWALL.MID", "log", true, false, false},
      {"QUIPWALL.HWM", "stderr", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string dir = MakeNodeDir(QUIPWALL_BIN);
    const std::string area = MakeScratchDir();
    WriteFile(dir + "QUIPWALL.FTN", "Area " + area + "\r\nAddress 2:250/1\r\nTag BBSA\r\nOrigin A\r\n");
    const std::string elsewhere = MakeScratchDir();
    const std::string path = HostNativePath(dir + c.file);
    // The victim holds what the door would read there, so that only the
    // write can tell; where the door would read nothing, the link dangles
    // (it would make the victim).
    const std::string victim = elsewhere + "victim";
    const bool exists = access(path.c_str(), F_OK) == 0 || std::string(c.file) == "QUIPWALL.LOG";
    if (exists) WriteFile(victim, access(path.c_str(), F_OK) == 0 ? ReadFile(path) : std::string("lines\r\n"));
    const std::string before = exists ? ReadFile(victim) : std::string();
    unlink(path.c_str());
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    ASSERT_EQ(lchown(path.c_str(), kOther, static_cast<gid_t>(-1)), 0);

    ProgramRun run;
    if (c.import) {
      RunningProgram door = StartProgram(dir + "quipwall", dir, {"--wall-import"}, -1, true);
      run = FinishProgram(door, kSafetyNetMs);
      EXPECT_EQ(run.exitCode, 1);
    } else if (c.startFails) {
      RunningProgram door = StartProgram(dir + "quipwall", dir, {"1"}, -1, true);
      run = FinishProgram(door, kSafetyNetMs);
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_TRUE(Has(run.output + run.errors, "Error opening EXITINFO.BBS! (READ)")) << run.output << run.errors;
    } else {
      const std::string dump = dir + "screen.bin";
      RunningProgram door = StartProgram(dir + "quipwall", dir, {"1", "--screen-dump", dump}, -1, true);
      ASSERT_TRUE(WaitForDumpRow(dump, 23, "QUiT", kSafetyNetMs));
      // A line typed: the log gets its line, the area its message.
      EXPECT_TRUE(ChooseHandleOnKeyboard(door, dump));
      ASSERT_TRUE(WaitForDumpRow(dump, 23, "Use Arrows to Choose Color", kSafetyNetMs));
      TypeKeys(door, {{0, "Hi there\r"}});
      run = FinishProgram(door, kSafetyNetMs);
      EXPECT_NE(run.exitCode, -1);
    }
    EXPECT_EQ(access(victim.c_str(), F_OK) == 0, exists);
    if (exists) { EXPECT_EQ(ReadFile(victim), before); }
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // A file the start needs is named in the start-up failure's own line.
    const std::string refusal =
        (c.startFails ? "cannot read " : "Refused ") + (c.named ? path : std::string(c.file)) +
        ": a symbolic link owned by uid 65534, neither this program's user nor the directory's owner";
    const std::string log = ReadFile(dir + "QUIPWALL.LOG");
    if (std::string(c.where) == "log") {
      EXPECT_TRUE(Has(log, refusal)) << log;
    } else {
      EXPECT_TRUE(Has(run.errors, refusal)) << run.errors;
    }
    // The line itself is stored all the same.
    if (std::string(c.file) == "QUIPWALL.MID") {
      EXPECT_TRUE(Has(ReadFile(dir + "QUIPWALL.DAT"), "H2i2 *t*h2e*r2e")) << log;
    }
  }
}

}  // namespace
