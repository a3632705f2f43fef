// The drop files of hosts that are not Remote Access: each format read into
// the one caller record, as hosts write them, and the faults each names.
#include "kit/session/drop_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "kit/link/session_info.h"
#include "kit/output/screen_writer.h"
#include "kit/session/drop_file_lines.h"
#include "kit/session/session_end.h"
#include "kit/session/startup.h"
#include "platform/host_options.h"
#include "platform/hostfs.h"
#include "support/test_env.h"

namespace {

using Lines = std::vector<std::string>;

std::string Text(const Lines& lines, const char* end = "\r\n") {
  std::string s;
  for (const std::string& l : lines) s += l + end;
  return s;
}

// Line numbers count from 1, as in the faults. The list comes by value, so the caller's copy is
// not changed and calls can be nested to change two lines. A number past the end first fills the
// gap with blank lines.
Lines With(Lines lines, int n, const std::string& value) {
  if (static_cast<size_t>(n) > lines.size()) lines.resize(static_cast<size_t>(n));
  lines[static_cast<size_t>(n - 1)] = value;
  return lines;
}

Lines Cut(Lines lines, size_t count) {
  lines.resize(count);
  return lines;
}

// A 52-line DOOR.SYS as a host writes it.
Lines DoorSys52() {
  return {"COM2:",      "38400",
          "8",          "3",
          "38400",      "Y",
          "N",          "Y",
          "Y",          "Ada Lovelace",
          "London, UK", "555 1234",
          "555 5678",   "SECRET",
          "110",        "42",
          "01/02/27",   "2520",
          "42",         "GR",
          "25",         "N",
          "",           "",
          "12/31/99",   "17",
          "Z",          "0",
          "0",          "0",
          "9999",       "12/10/15",
          "C:\\BBS",    "C:\\BBS\\GEN",
          "Charles",    "Countess",
          "00:00",      "Y",
          "N",          "Y",
          "7",          "0",
          "01/01/27",   "12:00",
          "11:00",      "9999",
          "0",          "0",
          "0",          "None",
          "0",          "0"};
}

// A CHAIN.TXT as WWIV writes it.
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
          "1",
          "1",
          "  2700.000",
          "C:\\WWIV\\GFILES\\",
          "C:\\WWIV\\DATA\\",
          "270102.LOG",
          "BBS.LOG",
          "38400",
          "2",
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
          "ADA",
          "LOVELACE",
          "London",
          "2",
          "80",
          "33",
          "-1"};
}

// What the record holds; a field left unset is not looked at.
struct Expect {
  CallerComm comm = CallerComm::Local;
  // Compared only when comm is not Local, so a local record may carry any port number here.
  int handle = 0;
  const char* realName = "";
  const char* handleName = "";
  const char* location = "";
  int security = 0;
  int minutes = 0;
  int emulation = 0;
  int node = 1;
  // 0 where the file gives no screen length; the session then starts with 24, as the DORINFO case
  // of the last test shows.
  int rows = 0;
  int32_t userRecord = 0;
  int32_t baud = 0;
};

// One file name and text with what must come of it: a record or, where record is empty, the line
// and words of the fault.
struct Case {
  const char* what;
  const char* fileName;
  std::string text;
  std::optional<Expect> record;  // none: refused
  int faultLine = 0;
  const char* fault = "";
};

// The expected records are copies of one base for each format, changed in the fields that the
// altered lines touch. An edit to the values in DoorSys52, ChainTxt or DorInfo has to be made in
// the base record here too.
std::vector<Case> Cases() {
  // The values go by position, in the order Expect declares its fields; a field put in the middle
  // there would shift the ones after it.
  const Expect doorSys{CallerComm::Serial, 2, "Ada Lovelace", "Countess", "London, UK", 110, 42, 1, 3, 25, 17, 38400};
  Expect doorSys31 = doorSys;
  doorSys31.handleName = "Ada Lovelace";  // the alias is a line of the long form only
  const Lines short31 = Cut(DoorSys52(), 31);
  Expect minimalDoorSys{CallerComm::Local, 0, "Sam", "Sam", "", 5, 7, 0, 1, 0, 0, 0};
  const Lines minimalDoorSysLines = {"COM0:", "", "", "1", "",  "", "", "", "",  "Sam",
                                     "",      "", "", "",  "5", "", "", "", "7", "NG"};
  const Expect chain{CallerComm::Serial, 2, "Ada Lovelace", "Countess", "", 90, 45, 1, 1, 25, 27, 38400};
  Expect chainLocal = chain;
  chainLocal.comm = CallerComm::Local;
  chainLocal.handle = 2;
  chainLocal.baud = 0;
  const Expect dorinfo{CallerComm::Serial, 1, "ADA LOVELACE", "ADA LOVELACE", "London", 80, 33, 2, 1, 0, 0, 38400};
  Expect dorinfo7 = dorinfo;
  // The 7 comes from the name dorinfo7.def; the test puts the file under a directory called node1,
  // whose digit must not count.
  dorinfo7.node = 7;
  Expect dorinfoLocal = dorinfo;
  dorinfoLocal.comm = CallerComm::Local;
  dorinfoLocal.handle = 0;
  dorinfoLocal.baud = 0;
  Expect dorinfoOneName = dorinfo;
  dorinfoOneName.realName = dorinfoOneName.handleName = "ADA";
  Expect nameUtf8 = doorSys;
  // The UTF-8 pairs C3 BC, C3 B6 and C3 AB become 81h, 94h and 89h in code page 437.
  nameUtf8.realName = "J\x81rgen M\x94ller";
  nameUtf8.handleName = "Zo\x89";
  Expect ngPlain = doorSys;
  ngPlain.emulation = 0;
  Expect rip = doorSys;
  rip.emulation = 3;
  Expect chainPlain = chain;
  chainPlain.emulation = 0;
  // Whole minutes only: 59 seconds divided by 60 gives 0, and the record keeps that 0.
  chainPlain.minutes = 0;
  Expect path = doorSys;
  // A device path has no port number, so handle is 0 while comm is still Serial.
  path.handle = 0;
  // A short file is refused at the first line the format needs, not at the first one gone:
  // DOOR.SYS cut after 12 lines fails at 15, because 13 and 14 are not needed. The message still
  // tells where the file really ends.
  return {
      // DOOR.SYS
      {"DOOR.SYS, 52 lines", "DOOR.SYS", Text(DoorSys52()), doorSys},
      {"DOOR.SYS, the 31-line form", "door.sys", Text(short31), doorSys31},
      {"DOOR.SYS, the lines the door needs and no more", "Door.Sys", Text(minimalDoorSysLines), minimalDoorSys},
      {"DOOR.SYS, LF", "DOOR.SYS", Text(DoorSys52(), "\n"), doorSys},
      {"DOOR.SYS, CR", "DOOR.SYS", Text(DoorSys52(), "\r"), doorSys},
      {"DOOR.SYS, a byte order mark", "DOOR.SYS", "\xEF\xBB\xBF" + Text(short31, "\n"), doorSys31},
      {"DOOR.SYS, UTF-8 names", "DOOR.SYS",
       Text(With(With(DoorSys52(), 10, "J\xC3\xBCrgen M\xC3\xB6ller"), 36, "Zo\xC3\xAB")), nameUtf8},
      {"DOOR.SYS, ng, no ANSI", "DOOR.SYS", Text(With(DoorSys52(), 20, "ng")), ngPlain},
      {"DOOR.SYS, 7E with ANSI stays plain", "DOOR.SYS", Text(With(With(DoorSys52(), 20, "7E"), 39, "Y")), ngPlain},
      {"DOOR.SYS, RIP", "DOOR.SYS", Text(With(DoorSys52(), 20, "RIP")), rip},
      {"DOOR.SYS, a device path", "DOOR.SYS", Text(With(DoorSys52(), 1, "/dev/ttyUSB0")), path},
      {"DOOR.SYS, short", "DOOR.SYS", Text(Cut(DoorSys52(), 12)), std::nullopt, 15,
       "missing: the file ends after line 12"},
      {"DOOR.SYS, empty", "DOOR.SYS", "", std::nullopt, 1, "missing: the file ends after no line"},
      {"DOOR.SYS, no COM port", "DOOR.SYS", Text(With(DoorSys52(), 1, "TCP")), std::nullopt, 1,
       "\"TCP\" is not a serial port (COMn or a device path)"},
      {"DOOR.SYS, a word for the baud rate", "DOOR.SYS", Text(With(DoorSys52(), 2, "fast")), std::nullopt, 2,
       "\"fast\" is not a number"},
      {"DOOR.SYS, node 0", "DOOR.SYS", Text(With(DoorSys52(), 4, "0")), std::nullopt, 4, "0 is out of range (1-255)"},
      {"DOOR.SYS, no name", "DOOR.SYS", Text(With(With(DoorSys52(), 10, " "), 36, "")), std::nullopt, 10,
       "the caller has neither a name nor a handle"},
      {"DOOR.SYS, minutes in words", "DOOR.SYS", Text(With(DoorSys52(), 19, "\x1b[2J")), std::nullopt, 19,
       "\"?[2J\" is not a number"},
      {"DOOR.SYS, a graphics mode it has not", "DOOR.SYS", Text(With(DoorSys52(), 20, "HI")), std::nullopt, 20,
       "\"HI\" is not GR, NG, 7E or RIP"},
      {"DOOR.SYS, page length out of range", "DOOR.SYS", Text(With(DoorSys52(), 21, "999")), std::nullopt, 21,
       "999 is out of range (0-255)"},
      {"DOOR.SYS, ANSI line neither Y nor N", "DOOR.SYS", Text(With(DoorSys52(), 39, "maybe")), std::nullopt, 39,
       "\"maybe\" is not Y or N"},
      // CHAIN.TXT
      {"CHAIN.TXT", "CHAIN.TXT", Text(ChainTxt()), chain},
      {"CHAIN.TXT, LF", "chain.txt", Text(ChainTxt(), "\n"), chain},
      {"CHAIN.TXT, CR and a byte order mark", "CHAIN.TXT", "\xEF\xBB\xBF" + Text(ChainTxt(), "\r"), chain},
      {"CHAIN.TXT, the lines the door needs and no more", "CHAIN.TXT", Text(Cut(ChainTxt(), 22)), chain},
      {"CHAIN.TXT, at the keyboard", "CHAIN.TXT", Text(With(ChainTxt(), 21, "KB")), chainLocal},
      {"CHAIN.TXT, no ANSI, seconds under a minute", "CHAIN.TXT", Text(With(With(ChainTxt(), 14, "0"), 16, "59")),
       chainPlain},
      {"CHAIN.TXT, short", "CHAIN.TXT", Text(Cut(ChainTxt(), 20)), std::nullopt, 21,
       "missing: the file ends after line 20"},
      {"CHAIN.TXT, a word for the user number", "CHAIN.TXT", Text(With(ChainTxt(), 1, "Ada")), std::nullopt, 1,
       "\"Ada\" is not a number"},
      {"CHAIN.TXT, ANSI 2", "CHAIN.TXT", Text(With(ChainTxt(), 14, "2")), std::nullopt, 14, "2 is out of range (0-1)"},
      {"CHAIN.TXT, seconds in words", "CHAIN.TXT", Text(With(ChainTxt(), 16, "1.5h")), std::nullopt, 16,
       "\"1.5h\" is not a number of seconds"},
      {"CHAIN.TXT, a COM port out of range", "CHAIN.TXT", Text(With(ChainTxt(), 22, "256")), std::nullopt, 22,
       "\"256\" is not a serial port (COMn or a device path)"},
      // DORINFOn.DEF
      {"DORINFO1.DEF", "DORINFO1.DEF", Text(DorInfo()), dorinfo},
      {"DORINFO7.DEF is node 7", "dorinfo7.def", Text(DorInfo(), "\n"), dorinfo7},
      {"DORINFO1.DEF, CR and a byte order mark", "DORINFO1.DEF", "\xEF\xBB\xBF" + Text(DorInfo(), "\r"), dorinfo},
      {"DORINFO1.DEF, local, twelve lines", "DORINFO1.DEF",
       Text(Cut(With(With(DorInfo(), 4, "COM0"), 5, "0 BAUD,N,8,1"), 12)), dorinfoLocal},
      {"DORINFO1.DEF, a first name only", "DORINFO1.DEF", Text(With(DorInfo(), 8, "")), dorinfoOneName},
      {"DORINFO1.DEF, short", "DORINFO1.DEF", Text(Cut(DorInfo(), 11)), std::nullopt, 12,
       "missing: the file ends after line 11"},
      {"DORINFO1.DEF, emulation 3", "DORINFO1.DEF", Text(With(DorInfo(), 10, "3")), std::nullopt, 10,
       "3 is out of range (0-2)"},
      {"DORINFO1.DEF, no caller", "DORINFO1.DEF", Text(With(With(DorInfo(), 7, ""), 8, "")), std::nullopt, 7,
       "the caller has neither a name nor a handle"},
      {"DORINFO1.DEF, no COM port", "DORINFO1.DEF", Text(With(DorInfo(), 4, "LOCAL")), std::nullopt, 4,
       "\"LOCAL\" is not a serial port (COMn or a device path)"},
  };
}

// The empty line list leaves the name alone to decide the format. A name that is not known is
// noted as a test failure, and null comes back.
const DropFileFormat* NamedFormat(const char* fileName) {
  const DropFileFormat* f = DropFileFormatOf(fileName, DropLines{});
  EXPECT_NE(f, nullptr) << fileName;
  return f;
}

TEST(DropFile, EachFormatFillsTheCallersRecord) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const DropFileFormat* format = NamedFormat(c.fileName);
    if (!format) continue;
    DropFile d;
    DropFileFault fault;
    // The path goes in beside the text because a DORINFO file has its node number in its name.
    const bool read = ParseDropFile(*format, c.text, std::string("/bbs/node1/") + c.fileName, d, fault);
    if (!c.record) {
      EXPECT_FALSE(read);
      EXPECT_EQ(fault.line, c.faultLine);
      EXPECT_EQ(fault.what, c.fault);
      continue;
    }
    ASSERT_TRUE(read) << fault.line << ": " << fault.what;
    const Expect& e = *c.record;
    EXPECT_EQ(d.comm, e.comm);
    if (e.comm != CallerComm::Local) { EXPECT_EQ(d.handle, e.handle); }
    EXPECT_EQ(d.realName, e.realName);
    EXPECT_EQ(d.handleName, e.handleName);
    EXPECT_EQ(d.location, e.location);
    EXPECT_EQ(d.security, e.security);
    EXPECT_EQ(d.minutesLeft, e.minutes);
    EXPECT_EQ(d.emulation, e.emulation);
    EXPECT_EQ(d.node, e.node);
    EXPECT_EQ(d.screenRows, e.rows);
    EXPECT_EQ(d.userRecord, e.userRecord);
    EXPECT_EQ(d.baud, e.baud);
  }
}

// NG is plain text unless the ANSI line says the terminal does ANSI.
TEST(DropFile, DoorSysNoGraphicsWithTheAnsiLine) {
  for (const char* ansi : {"Y", "y", "N", ""}) {
    SCOPED_TRACE(ansi);
    DropFile d;
    DropFileFault fault;
    ASSERT_TRUE(ParseDropFile(*NamedFormat("DOOR.SYS"), Text(With(With(DoorSys52(), 20, "NG"), 39, ansi)), "DOOR.SYS",
                              d, fault))
        << fault.what;
    EXPECT_EQ(d.emulation, std::string(ansi) == "Y" || std::string(ansi) == "y" ? 1 : 0);
  }
}

// The format is the file's name, in any case; a file of another name is known
// by its lines.
TEST(DropFile, TheFormatIsTheNameElseTheLines) {
  struct Kind {
    const char* path;
    std::string text;
    const char* format;  // nullptr: none
  };
  const std::string door32 = Text({"2", "5", "115200", "BBS", "1", "Ada", "Countess", "10", "5", "1", "1"});
  // DorInfo3.Def gives the format called DORINFO1.DEF, since one format serves both names. The
  // name door.sys.bak is not a known one, so it is the lines that make that file a DOOR.SYS.
  const Kind kinds[] = {
      {"/bbs/DOOR32.SYS", door32, "DOOR32.SYS"},
      {"/bbs/door.sys", door32, "DOOR.SYS"},  // the name says it, whatever the lines
      {"CHAIN.TXT", "", "CHAIN.TXT"},
      {"/bbs/DorInfo3.Def", "", "DORINFO1.DEF"},
      {"/bbs/node3/drop.txt", Text(DoorSys52()), "DOOR.SYS"},
      {"/bbs/node3/drop.txt", Text(ChainTxt()), "CHAIN.TXT"},
      {"/bbs/node3/drop.txt", Text(DorInfo()), "DORINFO1.DEF"},
      {"/bbs/node3/guest.door32", door32, "DOOR32.SYS"},
      {"/bbs/node3/drop.txt", "Hello\r\nWorld\r\n", nullptr},
      {"/bbs/node3/drop.txt", "", nullptr},
      {"/bbs/door.sys.bak", Text(DoorSys52()), "DOOR.SYS"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.path);
    const DropFileFormat* f = DropFileFormatOf(k.path, SplitDropLines(k.text));
    if (!k.format) {
      // The message is built only when the check fails, that is when f is not null and has a name
      // to show.
      EXPECT_EQ(f, nullptr) << f->name;
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, k.format);
  }
}

// Found in the current directory as a DOOR32.SYS always was: the first of
// the formats' names there, in any case. A DORINFO1.DEF beside an
// EXITINFO.BBS is a Remote Access host's, not a file alone.
TEST(DropFile, TheFirstFoundInTheCurrentDirectory) {
  const std::string start = HostCurrentDir();
  struct Found {
    std::vector<const char*> onDisk;
    const char* found;  // "" none
    const char* format;
  };
  // DOOR32.SYS goes before the other three names, and CHAIN.TXT before DORINFO1.DEF. An
  // EXITINFO.BBS rules out only the DORINFO1.DEF, so a DOOR.SYS beside both is still found.
  // DORINFO2.DEF is not looked for here.
  const Found cases[] = {
      {{"DOOR.SYS"}, "DOOR.SYS", "DOOR.SYS"},
      {{"Chain.Txt"}, "Chain.Txt", "CHAIN.TXT"},
      {{"dorinfo1.def"}, "dorinfo1.def", "DORINFO1.DEF"},
      {{"DORINFO1.DEF", "EXITINFO.BBS"}, "", ""},
      {{"DORINFO1.DEF", "DOOR.SYS", "EXITINFO.BBS"}, "DOOR.SYS", "DOOR.SYS"},
      {{"CHAIN.TXT", "DOOR.SYS", "door32.sys", "DORINFO1.DEF"}, "door32.sys", "DOOR32.SYS"},
      {{"CHAIN.TXT", "DORINFO1.DEF"}, "CHAIN.TXT", "CHAIN.TXT"},
      {{"DORINFO2.DEF"}, "", ""},
  };
  for (const Found& c : cases) {
    SCOPED_TRACE(c.found);
    const std::string dir = MakeScratchDir();
    // The contents are no drop file at all: this search goes by names.
    for (const char* name : c.onDisk) WriteFile(dir + name, "x");
    ASSERT_TRUE(HostChangeDir(dir));
    const DropFileFormat* format = nullptr;
    EXPECT_EQ(FindDropFileInCurrentDir(format), c.found);
    EXPECT_STREQ(format ? format->name : "", c.format);
  }
  // The current directory belongs to the whole process, so it is put back for the tests that
  // follow.
  ASSERT_TRUE(HostChangeDir(start));
}

// The session is the record's: the caller's fields, the node, the emulation;
// nothing of a Remote Access host read or written.
TEST(DropFile, TheSessionIsTheRecordsCaller) {
  struct Session {
    const char* name;
    std::string text;
    const char* realName;
    const char* handle;
    const char* location;
    int node;
    int rows;
    uint16_t minutes;
    EmulationKind kind;
  };
  // Each text is changed to a local caller (COM0:, KB or COM0), so DoorInit needs no port. The 0
  // minutes in DOOR.SYS start as 1, and the 2700 seconds in CHAIN.TXT as 45. DORINFO4.DEF gives
  // node 4 and, having no screen length, 24 rows.
  const Session cases[] = {
      {"DOOR.SYS", Text(With(With(DoorSys52(), 1, "COM0:"), 19, "0")), "Ada Lovelace", "Countess", "London, UK", 3, 25,
       1, EmulationKind::Ansi},
      {"CHAIN.TXT", Text(With(ChainTxt(), 21, "KB")), "Ada Lovelace", "Countess", "", 1, 25, 45, EmulationKind::Ansi},
      {"DORINFO4.DEF", Text(With(DorInfo(), 4, "COM0")), "ADA LOVELACE", "ADA LOVELACE", "London", 4, 24, 33,
       EmulationKind::Avatar},
  };
  for (const Session& c : cases) {
    SCOPED_TRACE(c.name);
    TestEnv env = ResetTestPlatform();
    WriteFile(env.dir + c.name, c.text);
    // A Remote Access host's files beside it do not count once it is named.
    WriteFile(env.dir + "EXITINFO.BBS", std::string(kExitInfoSize, '\0'));
    // Kept so that the file can be compared byte for byte after WriteExitInfo; a changed byte
    // would mean that the session took the host's record for its own.
    const std::string exitInfo = ReadFile(env.dir + "EXITINFO.BBS");
    HostOptions.dropFilePath = env.dir + c.name;
    DoorInit();
    HostOptions = HostOptionValues{};
    EXPECT_FALSE(ThisHost().info.Host.ExitRecord);
    EXPECT_FALSE(ThisHost().info.Host.RaFiles);
    EXPECT_TRUE(ThisHost().info.LocalMode);
    EXPECT_EQ(ThisHost().info.NodeNumber, c.node);
    EXPECT_EQ(ExitInfoString(exitinfo::kCallerName), c.realName);
    EXPECT_EQ(ExitInfoString(exitinfo::kHandle), c.handle);
    EXPECT_EQ(ExitInfoString(exitinfo::kLocation), c.location);
    EXPECT_EQ(RecWord(ThisHost().exitInfo, exitinfo::kScreenLength), c.rows);
    EXPECT_EQ(RecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft), c.minutes);
    EXPECT_EQ(Emulation(), c.kind);
    WriteExitInfo();
    EXPECT_EQ(ReadFile(env.dir + "EXITINFO.BBS"), exitInfo);
  }
}

}  // namespace
