/*
 * Checks how the text of a DOOR32.SYS becomes a caller record and then a session. ParseDoor32
 * takes the whole text and fills a DropFile, or returns false and leaves the line number and words
 * of the fault in a DropFileFault. Further down, DoorInit runs on files in a scratch directory,
 * and the session and exit record it sets up are read back. Those tests work through process-wide
 * state (HostOptions, the RA variable, the current directory), which has to be set before DoorInit
 * or the search runs.
 */
#include "kit/session/door32_file.h"
#include "kit/session/drop_file.h"

#include <gtest/gtest.h>

#include "kit/link/session_info.h"
#include "kit/output/screen_writer.h"
#include "kit/session/session_end.h"
#include "kit/session/startup.h"
#include "platform/host_options.h"
#include "platform/hostfs.h"
#include "support/test_env.h"
#include "tools/node_files.h"

namespace {

// The last line gets an end too, so a test for a file that stops without one has to cut it off
// itself.
std::string Lines(std::initializer_list<const char*> lines, const char* end = "\r\n") {
  std::string s;
  for (const char* l : lines) s += std::string(l) + end;
  return s;
}

// The lines go by position: link type, handle, baud, BBS name, user record, real name, handle
// name, security, minutes, emulation, node. The fault table changes them by number, so a line
// added or moved here shifts the faults it expects.
const std::initializer_list<const char*> kTelnetCaller = {
    "2", "5", "115200", "Mystic BBS 1.12", "41", "Ada Lovelace", "Countess", "255", "42", "1", "4"};

TEST(Door32File, ReadsEveryFieldWithEitherLineEnd) {
  for (const char* end : {"\r\n", "\n"}) {
    DropFile d;
    DropFileFault fault;
    ASSERT_TRUE(ParseDoor32(Lines(kTelnetCaller, end), d, fault)) << fault.what;
    EXPECT_EQ(d.comm, CallerComm::Telnet);
    EXPECT_EQ(d.handle, 5);
    EXPECT_EQ(d.baud, 115200);
    EXPECT_EQ(d.bbsName, "Mystic BBS 1.12");
    EXPECT_EQ(d.userRecord, 41);
    EXPECT_EQ(d.realName, "Ada Lovelace");
    EXPECT_EQ(d.handleName, "Countess");
    EXPECT_EQ(d.security, 255);
    EXPECT_EQ(d.minutesLeft, 42);
    EXPECT_EQ(d.emulation, 1);
    EXPECT_EQ(d.node, 4);
  }
}

TEST(Door32File, SerialPortsAsComNumbersOrPaths) {
  struct Case {
    const char* line2;
    int handle;
    const char* path;
  };
  // A COM name in either case and a bare number both give the port number in handle; a device path
  // goes to devicePath and leaves handle 0.
  const Case cases[] = {{"COM2", 2, ""}, {"com1", 1, ""}, {"3", 3, ""}, {"/dev/ttyUSB0", 0, "/dev/ttyUSB0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line2);
    DropFile d;
    DropFileFault fault;
    ASSERT_TRUE(ParseDoor32(Lines({"1", c.line2, "2400", "B", "0", "N", "H", "10", "5", "0", "1"}), d, fault))
        << fault.what;
    EXPECT_EQ(d.comm, CallerComm::Serial);
    EXPECT_EQ(d.handle, c.handle);
    EXPECT_EQ(d.devicePath, c.path);
  }
}

TEST(Door32File, AFaultNamesItsLine) {
  struct Case {
    std::string text;
    int line;
    const char* what;
  };
  const std::string full = Lines(kTelnetCaller);
  // Gives the telnet caller's file with line n, counted from 1, replaced. The other ten lines stay
  // good, so the fault can come only from that one.
  auto with = [](int n, const char* value) {
    std::vector<const char*> v(kTelnetCaller);
    v[static_cast<size_t>(n - 1)] = value;
    std::string s;
    for (const char* l : v) s += std::string(l) + "\r\n";
    return s;
  };
  // The number check and the range check differ: 3 for the link type is a number outside 0-2,
  // while 99999999999 is refused as no number at all. An ESC byte quoted from the file appears as
  // ? in the fault, so the quoted text does not act on a terminal that prints it.
  const Case cases[] = {
      {"", 1, "missing: the file ends after no line"},
      {full.substr(0, full.find("Countess")), 7, "missing: the file ends after line 6"},
      {full.substr(0, full.rfind("4\r\n")), 11, "missing: the file ends after line 10"},
      {"\x1a" + full, 1, "missing: the file ends after no line"},  // Ctrl-Z ends a DOS text file
      {"0\r\n", 2, "missing: the file ends after line 1"},
      // The lines are read in order: a fault before the end is the one named.
      {"2\r\n3\r\nfast\r\n", 3, "\"fast\" is not a number"},
      {with(1, "3"), 1, "3 is out of range (0-2)"},
      {with(2, "five"), 2, "\"five\" is not a number"},
      {with(3, "fast"), 3, "\"fast\" is not a number"},
      {with(3, "\x1b[2J"), 3, "\"?[2J\" is not a number"},
      {with(8, "-1"), 8, "-1 is out of range (0-65535)"},
      {with(9, "12 min"), 9, "\"12 min\" is not a number"},
      {with(10, "5"), 10, "5 is out of range (0-4)"},
      {with(11, "0"), 11, "0 is out of range (1-255)"},
      {with(11, "99999999999"), 11, "\"99999999999\" is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropFile d;
    DropFileFault fault;
    EXPECT_FALSE(ParseDoor32(c.text, d, fault));
    EXPECT_EQ(fault.line, c.line);
    EXPECT_EQ(fault.what, c.what);
  }
}

// Drop files as hosts write them. A name in UTF-8 is turned into the wall's
// code page; one that is not UTF-8 is code page 437 already.
TEST(Door32File, ReadAsHostsWriteIt) {
  auto file = [](const char* end, const char* realName = "Ada Lovelace", const char* handle = "Countess") {
    return Lines({"2", "5", "115200", "Mystic BBS", "41", realName, handle, "255", "42", "1", "4"}, end);
  };
  struct Case {
    const char* what;
    std::string text;
    const char* realName;  // nullptr: refused
    const char* handle;
    int faultLine = 0;
    const char* fault = "";
  };
  // One valid pair does not make a name UTF-8: in C3 A9 74 E9 the lone E9 rules it out, and the
  // bytes are kept as they are. In a valid name each character the code page lacks becomes one ?,
  // so the three bytes E6 9D 8E give a single ?.
  const Case cases[] = {
      {"CR only", file("\r"), "Ada Lovelace", "Countess"},
      {"LF only", file("\n"), "Ada Lovelace", "Countess"},
      {"a byte order mark", "\xEF\xBB\xBF" + file("\r\n"), "Ada Lovelace", "Countess"},
      {"a byte order mark and CR only", "\xEF\xBB\xBF" + file("\r"), "Ada Lovelace", "Countess"},
      {"the last line without an end", file("\r").substr(0, file("\r").size() - 1), "Ada Lovelace", "Countess"},
      {"trailing blanks",
       Lines(
           {"2 ", "5\t", "115200  ", "Mystic BBS ", "41 ", "Ada Lovelace  ", "Countess\t", "255 ", "42 ", "1 ", "4 "}),
       "Ada Lovelace", "Countess"},
      {"blank lines after the last", file("\r\n") + "\r\n \r\n", "Ada Lovelace", "Countess"},
      {"short after line 5", Lines({"2", "5", "115200", "Mystic BBS", "41"}, "\r"), nullptr, nullptr, 6,
       "missing: the file ends after line 5"},
      {"short after line 5, a BOM", "\xEF\xBB\xBF" + Lines({"2", "5", "115200", "Mystic BBS", "41"}), nullptr, nullptr,
       6, "missing: the file ends after line 5"},
      {"UTF-8 names",
       file("\r\n",
            "Zo\xC3\xAB N\xC3\xBA\xC3\xB1"
            "ez",
            "J\xC3\xBCrgen \xCE\xA3"),
       "Zo\x89 N\xA3\xA4"
       "ez",
       "J\x81rgen \xE4"},
      // Characters the code page lacks, and a smiley, whose byte is Ctrl-A.
      {"UTF-8 beyond the code page", file("\n", "\xE6\x9D\x8E Wei \xE2\x82\xAC", "Ada \xE2\x98\xBA"), "? Wei ?",
       "Ada ?"},
      {"code page 437 names", file("\r\n", "J\x81rgen M\x94ller", "\x8E\x84\xE1"), "J\x81rgen M\x94ller",
       "\x8E\x84\xE1"},
      // One part looks like UTF-8, the rest does not: the whole is code page 437.
      {"code page 437 with a UTF-8 look-alike", file("\r\n", "\xC3\xA9t\xE9", "\xC0\xAF"), "\xC3\xA9t\xE9", "\xC0\xAF"},
      {"a UTF-8 sequence cut at the end", file("\r\n", "Ada \xC3", "Countess \xE2\x82"), "Ada \xC3",
       "Countess \xE2\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropFile d;
    DropFileFault fault;
    const bool read = ParseDoor32(c.text, d, fault);
    if (!c.realName) {
      EXPECT_FALSE(read);
      EXPECT_EQ(fault.line, c.faultLine);
      EXPECT_EQ(fault.what, c.fault);
      continue;
    }
    EXPECT_TRUE(read) << fault.line << ": " << fault.what;
    // EXPECT lets the loop go on to later cases, so a failed read has to skip the field checks
    // here.
    if (!read) continue;
    EXPECT_EQ(d.comm, CallerComm::Telnet);
    EXPECT_EQ(d.handle, 5);
    EXPECT_EQ(d.bbsName, "Mystic BBS");
    EXPECT_EQ(d.realName, c.realName);
    EXPECT_EQ(d.handleName, c.handle);
    EXPECT_EQ(d.security, 255);
    EXPECT_EQ(d.node, 4);
  }
}

TEST(Door32File, ANameOrAHandleStandsForTheOther) {
  DropFile d;
  DropFileFault fault;
  ASSERT_TRUE(ParseDoor32(Lines({"0", "0", "0", "B", "0", "", "Countess", "10", "5", "0", "1"}), d, fault));
  EXPECT_EQ(d.realName, "Countess");
  ASSERT_TRUE(ParseDoor32(Lines({"0", "0", "0", "B", "0", "Ada", " ", "10", "5", "0", "1"}), d, fault));
  EXPECT_EQ(d.handleName, "Ada");
  EXPECT_FALSE(ParseDoor32(Lines({"0", "0", "0", "B", "0", "", "", "10", "5", "0", "1"}), d, fault));
  EXPECT_EQ(fault.line, 6);
}

// The session's fields from the file, and nothing written back.
TEST(Door32File, TheSessionIsTheFilesCaller) {
  struct Case {
    const char* emulation;
    const char* minutes;
    EmulationKind kind;
    uint16_t minutesLeft;
  };
  // The exit record holds the minutes between 1 and 32767: 45 stays, 0 becomes 1 and 99999 becomes
  // 32767.
  const Case cases[] = {{"0", "45", EmulationKind::Plain, 45},
                        {"2", "0", EmulationKind::Avatar, 1},  // no time left starts with a minute, as on RA
                        {"3", "99999", EmulationKind::Ansi, 32767}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emulation);
    TestEnv env = ResetTestPlatform();
    WriteFile(env.dir + "DOOR32.SYS",
              Lines({"0", "0", "0", "BBS", "12", "Ada Lovelace", "Countess", "250", c.minutes, c.emulation, "9"}));
    HostOptions.door32Path = env.dir + "DOOR32.SYS";
    DoorInit();
    // The path has done its work once DoorInit returns; cleared here, it cannot steer a later
    // test's DoorInit to this file.
    HostOptions = HostOptionValues{};
    EXPECT_FALSE(ThisHost().info.Host.ExitRecord);
    EXPECT_EQ(ThisHost().info.Host.LinkFile, "DOOR32.SYS");
    EXPECT_TRUE(ThisHost().info.LocalMode);
    EXPECT_EQ(ThisHost().info.NodeNumber, 9);
    EXPECT_EQ(ExitInfoString(exitinfo::kCallerName), "Ada Lovelace");
    EXPECT_EQ(ExitInfoString(exitinfo::kHandle), "Countess");
    EXPECT_EQ(RecWord(ThisHost().exitInfo, exitinfo::kSecurity), 250);
    EXPECT_EQ(RecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft), c.minutesLeft);
    EXPECT_EQ(Emulation(), c.kind);
    // With no exit record on the host this call must write nothing; otherwise an EXITINFO.BBS
    // would appear beside the drop file.
    WriteExitInfo();
    EXPECT_FALSE(HostExists(env.dir + "EXITINFO.BBS"));
  }
}

// A Remote Access host in reach is the host, whatever else lies about: its
// path does not change.
TEST(Door32File, ARemoteAccessHostWinsOverADropFileBesideIt) {
  TestEnv env = ResetTestPlatform();
  nodefiles::Settings s;
  std::string error;
  ASSERT_TRUE(nodefiles::Set(s, "handle", "FromExitInfo", error) &&
              nodefiles::Set(s, "log", env.dir + "HOST.LOG", error))
      << error;
  ASSERT_TRUE(nodefiles::WriteNode(env.dir, s, error)) << error;
  // The two files name different handles, so the handle in the session tells which one was read.
  WriteFile(env.dir + "door32.sys", Lines({"0", "0", "0", "B", "0", "Other", "FromDoor32", "10", "5", "0", "1"}));
  // The 1 replaces an RA that the environment may already hold, so the variable names this test's
  // node directory when DoorInit runs.
  setenv("RA", env.dir.c_str(), 1);
  DoorInit();
  EXPECT_TRUE(ThisHost().info.Host.ExitRecord);
  EXPECT_EQ(ExitInfoString(exitinfo::kHandle), "FromExitInfo");
}

TEST(Door32File, TheDropFileInTheCurrentDirectoryIsFoundWhateverItsCase) {
  const std::string start = HostCurrentDir();
  struct Case {
    const char* onDisk;  // nullptr: none there
    const char* found;
  };
  const Case cases[] = {
      {"door32.sys", "door32.sys"}, {"DOOR32.SYS", "DOOR32.SYS"}, {"Door32.Sys", "Door32.Sys"}, {nullptr, ""}};
  for (const Case& c : cases) {
    const std::string dir = MakeScratchDir();
    // A near miss lies in each directory, so the search has to match the extension too; in the
    // last case it is the only file.
    WriteFile(dir + "door32.txt", "not it");
    if (c.onDisk) WriteFile(dir + c.onDisk, "x");
    ASSERT_TRUE(HostChangeDir(dir));
    const DropFileFormat* format = nullptr;
    EXPECT_EQ(FindDropFileInCurrentDir(format), c.found) << (c.onDisk ? c.onDisk : "none");
    // Compared by address: Door32Format gives the same object each time, and a search that finds
    // nothing leaves the pointer null.
    EXPECT_EQ(format, c.onDisk ? &Door32Format() : nullptr);
  }
  ASSERT_TRUE(HostChangeDir(start));
}

}  // namespace
