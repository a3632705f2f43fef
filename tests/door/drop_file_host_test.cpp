// The real door started by hosts that write DOOR.SYS, CHAIN.TXT or a
// DORINFO1.DEF alone: the drop file in the node's directory, the caller on a
// socket the command line names, no Remote Access file anywhere.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/hostfs.h"
#include "support/caller_line.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace {

using Lines = std::vector<std::string>;

std::string Text(const Lines& lines, const char* end = "\r\n") {
  std::string s;
  for (const std::string& l : lines) s += l + end;
  return s;
}

Lines DoorSys(const char* port) {
  return {port,       "38400",
          "8",        "3",
          "38400",    "Y",
          "N",        "Y",
          "Y",        "Ada Lovelace",
          "London",   "555 1234",
          "555 5678", "SECRET",
          "110",      "42",
          "01/02/27", "2520",
          "42",       "GR",
          "24",       "N",
          "",         "",
          "12/31/99", "17",
          "Z",        "0",
          "0",        "0",
          "9999",     "12/10/15",
          "C:\\BBS",  "C:\\BBS\\GEN",
          "Charles",  "Countess",
          "00:00",    "Y",
          "N",        "Y",
          "7",        "0",
          "01/01/27", "12:00",
          "11:00",    "9999",
          "0",        "0",
          "0",        "None",
          "0",        "0"};
}

Lines ChainTxt() {
  return {"27",
          "Countess",
          "Ada Lovelace",
          "",
          "36",
          "F",
          "100.00",
          "01/02/27",
          "80",
          "25",
          "90",
          "0",
          "0",
          "0",
          "1",
          "2700.000",
          "/bbs/gfiles/",
          "/bbs/data/",
          "270102.log",
          "bbs.log",
          "38400",
          "1",
          "Analytical BBS",
          "Charles",
          "64000",
          "0",
          "10",
          "1",
          "2",
          "3",
          "8N1"};
}

Lines DorInfo() {
  return {"Analytical BBS",
          "Charles",
          "Babbage",
          "COM1",
          "38400 BAUD,N,8,1",
          "0",
          "Ada",
          "Lovelace",
          "London",
          "2",
          "80",
          "33",
          "-1"};
}

Lines First(Lines lines, size_t count) {
  lines.resize(count);
  return lines;
}

std::string Art() { return std::string(QUIP_SOURCE_DIR) + "/door/art/"; }

// Files a Remote Access host would have in the node or beside the door.
const char* const kRemoteAccessFiles[] = {"EXITINFO.BBS", "USERON.BBS", "DORINFO1.DEF",
                                          "USERDOES.3",   "CONFIG.RA",  "LASTCALL.BBS"};

struct HostCase {
  const char* what;
  const char* fileName;
  std::string text;
  std::vector<std::string> args;  // beside the link
  const char* picture;            // what the caller is shown first
  const char* author;             // the wall's author line
  const char* logged;             // the log's line, after the date
};

// The host writes its drop file, lends the caller's socket and starts the
// door; the caller writes a line and the door hands the socket back.
TEST(DropFileHost, EachHostsCallerWritesALineAndNothingOfRemoteAccessIsWritten) {
  const HostCase cases[] = {
      {"DOOR.SYS, 52 lines",
       "DOOR.SYS",
       Text(DoorSys("COM1:")),
       {},
       "quipwall.ANS",
       "Countess \xE8 ",
       " RA03 \xEDQUiPWALLER\xED Ada Lovelace wrote: Hi all\r\n"},
      // A local session's file with a link named: the caller is on it.
      {"DOOR.SYS, the 31-line form, COM0:",
       "door.sys",
       Text(First(DoorSys("COM0:"), 31), "\n"),
       {},
       "quipwall.ANS",
       "Ada Lovelace \xE8 ",
       " RA03 \xEDQUiPWALLER\xED Ada Lovelace wrote: Hi all\r\n"},
      {"CHAIN.TXT",
       "CHAIN.TXT",
       Text(ChainTxt()),
       {},
       "quipwall.ASC",
       "Countess \xE8 ",
       " RA01 \xEDQUiPWALLER\xED Ada Lovelace wrote: Hi all\r\n"},
      {"DORINFO1.DEF alone",
       "DORINFO1.DEF",
       Text(DorInfo()),
       {},
       "quipwall.AVT",
       "Ada Lovelace \xE8 ",
       " RA01 \xEDQUiPWALLER\xED Ada Lovelace wrote: Hi all\r\n"},
      // The same rule for every format: a DOOR32.SYS of a local session too.
      {"DOOR32.SYS, comm type 0",
       "DOOR32.SYS",
       Text({"0", "0", "38400", "BBS", "7", "Ada Lovelace", "Countess", "100", "30", "1", "3"}),
       {},
       "quipwall.ANS",
       "Countess \xE8 ",
       " RA03 \xEDQUiPWALLER\xED Ada Lovelace wrote: Hi all\r\n"},
      // Named with --dropfile: a name of the host's own, known by its lines.
      {"--dropfile, a DOOR.SYS by its lines",
       "drop.txt",
       Text(DoorSys("COM2:")),
       {"--dropfile", "drop.txt"},
       "quipwall.ANS",
       "Countess \xE8 ",
       " RA03 \xEDQUiPWALLER\xED Ada Lovelace wrote: Hi all\r\n"},
      {"--dropfile, DORINFO3.DEF is node 3",
       "DORINFO3.DEF",
       Text(DorInfo(), "\r"),
       {"--dropfile", "DORINFO3.DEF"},
       "quipwall.AVT",
       "Ada Lovelace \xE8 ",
       " RA03 \xEDQUiPWALLER\xED Ada Lovelace wrote: Hi all\r\n"},
  };
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string doorDir = MakeDoorDir(QUIPWALL_BIN, true, Art());
    const std::string nodeDir = MakeScratchDir();
    WriteFile(nodeDir + c.fileName, c.text);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--socket", "3", "--screen-dump", doorDir + "screen.bin"});
    RunningProgram door = StartProgram(doorDir + "quipwall", nodeDir, args, sv[1]);
    Caller caller{sv[0], {}};
    ASSERT_TRUE(caller.WaitFor("QUiT", kSafetyNetMs)) << ReadFile(doorDir + "VESK.LOG");
    const std::string picture = ReadFile(Art() + c.picture);
    if (std::string(c.picture) == "quipwall.ASC") {
      // A plain caller gets the picture's rows from the top.
      EXPECT_NE(caller.received.find(picture.substr(0, picture.find("\r\n") + 2)), std::string::npos);
    } else {
      EXPECT_NE(caller.received.find(picture), std::string::npos);
    }
    caller.ChooseHandle();
    ASSERT_TRUE(WaitForDumpRow(doorDir + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
    caller.Type("Hi all\r");
    ProgramRun run = FinishProgram(door, kSafetyNetMs);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(ReadFile(doorDir + "QUIPWALL.DAT").find(std::string(c.author) + "\r\n"), std::string::npos)
        << ReadFile(doorDir + "QUIPWALL.DAT");
    const std::string log = ReadFile(doorDir + "VESK.LOG");
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    // The node directory holds what the host put there, and the door's
    // directory nothing of a Remote Access host's.
    EXPECT_EQ(DirectoryNames(nodeDir), std::set<std::string>{c.fileName});
    for (const char* name : kRemoteAccessFiles) EXPECT_FALSE(HostExists(doorDir + name)) << name;
    EXPECT_EQ(ReadFile(nodeDir + c.fileName), c.text);
    // The host gets its caller back.
    ASSERT_EQ(write(sv[1], "back at the BBS", 15), 15);
    EXPECT_TRUE(caller.WaitFor("back at the BBS", kSafetyNetMs));
    close(sv[1]);
    close(sv[0]);
  }
}

// A DORINFO1.DEF beside an EXITINFO.BBS is a Remote Access host's whose
// CONFIG.RA is missing: the door says so, as it always did, and starts no
// session from it.
TEST(DropFileHost, ADorInfoBesideAnExitRecordIsARemoteAccessHosts) {
  const std::string doorDir = MakeDoorDir(QUIPWALL_BIN, true);
  const std::string nodeDir = MakeScratchDir();
  WriteFile(nodeDir + "DORINFO1.DEF", Text(DorInfo()));
  WriteFile(nodeDir + "EXITINFO.BBS", std::string(2363, '\0'));
  RunningProgram p = StartProgram(doorDir + "quipwall", nodeDir, {"1"}, -1, true);
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.errors.find("No BBS system detected, halting !"), std::string::npos) << run.errors;
  EXPECT_FALSE(HostExists(doorDir + "VESK.LOG"));
}

// A drop file the door cannot use: one line naming the file and the line, on
// standard error and in the log; exit code 1; nothing of the door's or a
// host's written.
TEST(DropFileHost, ABadDropFileIsRefusedWithOneLine) {
  Lines noGraphics = DoorSys("COM1:");
  noGraphics[19] = "HI";
  Lines chainCut = ChainTxt();
  chainCut.resize(20);
  Lines noComPort = DorInfo();
  noComPort[3] = "COM0:x";
  struct Case {
    const char* what;
    const char* fileName;
    std::string text;  // empty: no file at all
    std::vector<std::string> args;
    const char* expected;
  };
  const Case cases[] = {
      {"DOOR.SYS, a graphics mode it has not",
       "DOOR.SYS",
       Text(noGraphics),
       {},
       ", line 20 (graphics mode): \"HI\" is not GR, NG, 7E or RIP"},
      {"CHAIN.TXT cut short",
       "chain.txt",
       Text(chainCut),
       {},
       ", line 21 (baud rate): missing: the file ends after line 20"},
      {"DORINFO1.DEF, no COM port",
       "DORINFO1.DEF",
       Text(noComPort),
       {},
       ", line 4 (COM port): \"COM0:x\" is not a serial port (COMn or a device path)"},
      {"DOOR.SYS, a COM port with no device",
       "DOOR.SYS",
       Text(DoorSys("COM255:")),
       {},
       ", line 1 (COM port): COM255, /dev/ttyS254: No such file or directory"},
      {"--dropfile, missing",
       "drop.txt",
       "",
       {"--dropfile", "drop.txt"},
       ": cannot be read (No such file or directory)"},
      {"--dropfile, of no kind",
       "drop.txt",
       "Hello\r\n",
       {"--dropfile", "drop.txt"},
       ": neither its name nor its lines tell which drop file it is (DOOR32.SYS, DOOR.SYS, CHAIN.TXT, DORINFOn.DEF)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string doorDir = MakeDoorDir(QUIPWALL_BIN, true);
    const std::string nodeDir = MakeScratchDir();
    if (!c.text.empty()) WriteFile(nodeDir + c.fileName, c.text);
    RunningProgram p = StartProgram(doorDir + "quipwall", nodeDir, c.args, -1, true);
    ProgramRun run = FinishProgram(p, kSafetyNetMs);
    EXPECT_EQ(run.exitCode, 1);
    const std::string line = std::string(c.fileName) + c.expected;
    EXPECT_EQ(run.errors, "quipwall: " + line + "\n");
    EXPECT_NE(ReadFile(doorDir + "VESK.LOG").find(" RA01 " + line + "\r\n"), std::string::npos)
        << ReadFile(doorDir + "VESK.LOG");
    EXPECT_EQ(DirectoryNames(nodeDir), c.text.empty() ? std::set<std::string>{} : std::set<std::string>{c.fileName});
    EXPECT_EQ(DirectoryNames(doorDir), (std::set<std::string>{"quipwall", "QUIPWALL.CFG", "VESK.LOG"}));
  }
}

// Two drop files named are a mistake of the command line.
TEST(DropFileHost, Door32AndDropFileDoNotGoTogether) {
  const std::string doorDir = MakeDoorDir(QUIPWALL_BIN, true);
  RunningProgram p =
      StartProgram(doorDir + "quipwall", doorDir, {"--door32", "door32.sys", "--dropfile", "DOOR.SYS"}, -1, true);
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.errors, "quipwall: --door32 and --dropfile: name one drop file\n");
  EXPECT_EQ(DirectoryNames(doorDir), (std::set<std::string>{"quipwall", "QUIPWALL.CFG"}));
}

}  // namespace
