#include "kit/session/host_files.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/kit_log.h"
#include "kit/output/output_channel.h"
#include "platform/console.h"
#include "platform/halt.h"
#include "platform/hostfs.h"
#include "support/test_env.h"
#include "tools/node_files.h"

namespace {

using KeyValues = std::initializer_list<std::pair<const char*, const char*>>;

// A halt outside a death test would end the test program with exit code 0,
// which reads as a pass.
void UnexpectedEnd() {
  std::fprintf(stderr, "the program ended (code %d) in the middle of a test\n", ProgramExit.code);
  // Leaves at once, without further exit handlers, so the code stays 1.
  std::_Exit(1);
}

// A node directory (StartDir and the current directory, where the host starts
// the door) and a separate host system directory, with the records as
// DoorInit has them before it looks for the host.
class HostFiles : public ::testing::Test {
 protected:
  std::string node, sys, savedCwd;
  ProgramExitHandler savedExit = nullptr;

  void SetUp() override {
    node = ResetTestPlatform().dir;
    savedExit = AtProgramExit(UnexpectedEnd);
    sys = MakeScratchDir();
    savedCwd = HostCurrentDir();
    ASSERT_EQ(chdir(node.c_str()), 0);
    unsetenv("RA");
    RestoreConsoleStreams();  // start-up messages come before the channel is bound
    ConsoleReset();
    ThisHost().info.ExitInfoPath = FullHostPath(ThisHost().info.StartDir + "EXITINFO.BBS");
    std::memset(ThisHost().exitInfo, 0, sizeof ThisHost().exitInfo);
    std::memset(ThisHost().hostConfig, 0, sizeof ThisHost().hostConfig);
    std::memset(ThisHost().modemConfig, 0, sizeof ThisHost().modemConfig);
    SetRecString(ThisHost().hostConfig, kHostConfigSize, hostconfig::kLogFileName, 60,
                 ThisHost().info.HomeDir + "VESK.LOG");
    ThisHost().hostConfig[hostconfig::kStatusBack] = 7;
    ThisHost().hostConfig[hostconfig::kStatusHighText] = 7;
    ThisHost().info.AnsiFlag = true;
  }
  void TearDown() override {
    AtProgramExit(savedExit);
    unsetenv("RA");
    ASSERT_EQ(chdir(savedCwd.c_str()), 0);
  }

  // Settings for a host whose system directory is sys, plus the given ones.
  nodefiles::Settings Host(KeyValues kv = {}) {
    // The system directory is set first, so a test's own values can override it. Failures are
    // reported with EXPECT because ASSERT cannot be used in a function that returns a value.
    nodefiles::Settings s;
    std::string error;
    EXPECT_TRUE(nodefiles::Set(s, "sysdir", sys, error)) << error;
    for (const auto& [k, v] : kv) EXPECT_TRUE(nodefiles::Set(s, k, v, error)) << error;
    return s;
  }
  // Every file where the host puts it.
  void WriteHost(const nodefiles::Settings& s) {
    std::string error;
    ASSERT_TRUE(nodefiles::WriteNode(node, s, error)) << error;
  }
  // The order matters: DetectHost settles the system directory and the path of the exit record,
  // ReadExitInfo loads the caller's name from there, and ReadDropFiles needs that name to find the
  // caller among the users on line.
  void StartUp() {
    DetectHost();
    ReadExitInfo();
    ReadDropFiles();
  }
};

// Padding to the full width makes a comparison fail on stray text further right as well.
std::string Row(std::string_view text) { return PadRightSpaces(text, 80); }

// A socket has a name in the directory but cannot be opened as a file, which holds even for a
// privileged user, unlike missing permissions. Its name stays after the descriptor is closed. The
// path must fit in sun_path, or it is cut.
void MakeSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
}

// What the screen must show when the program ends; checked in the dying
// child by the exit handler, which turns a mismatch into exit code 1.
std::vector<std::string> expectedRows;
bool expectRunTimeError = false;

void CheckEndScreen() {
  bool ok = ProgramExit.errorAt == expectRunTimeError;
  for (size_t i = 0; i <= expectedRows.size() && i < kScreenRows; ++i) {
    const std::string want = Row(i < expectedRows.size() ? expectedRows[i] : "");
    const std::string got = ScreenRow(static_cast<int>(i) + 1);
    if (got != want) {
      std::fprintf(stderr, "row %zu: [%s]\n", i + 1, got.c_str());
      ok = false;
    }
  }
  if (!ok) std::_Exit(1);
}

TEST_F(HostFiles, StartUpFailuresEndTheProgram) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> rows;
    int exitCode;
  };
  auto dir = [](const std::string& path) { mkdir(path.c_str(), 0755); };
  const Case cases[] = {
      {"no CONFIG.RA here nor in RA",
       [&] { setenv("RA", sys.c_str(), 1); },
       {" \xFE No BBS system detected, halting !"},
       0},
      {"CONFIG.RA cannot be opened",
       [&] {
         setenv("RA", sys.c_str(), 1);
         MakeSocket(node + "CONFIG.RA");
       },
       {"\xFE Error opening CONFIG.RA!", " \xFE No BBS system detected, halting !"},
       0},
      {"version below 0x0200",
       [&] {
         WriteHost(Host({{"version", "0x01FF"}}));
       },
       {" \xFE Incompatible Remote Access version"},
       0},
      {"EXITINFO.BBS cannot be opened",
       [&] {
         WriteHost(Host({{"files", "config,modem,dorinfo,useron"}}));
       },
       {"\xFE Error opening EXITINFO.BBS! (READ)"},
       0},
      // A directory of the name is found, but it is no file to open.
      {"CONFIG.RA is a directory",
       [&] { dir(node + "CONFIG.RA"); },
       {"\xFE Error opening CONFIG.RA!", " \xFE No BBS system detected, halting !"},
       0},
      // Read errors after a successful open are run-time errors (5: a
      // directory opened as a file refuses to be read).
      {"EXITINFO.BBS unreadable",
       [&] {
         WriteHost(Host({{"files", "config,modem,dorinfo,useron"}}));
         dir(node + "EXITINFO.BBS");
       },
       {},
       5},
      {"DORINFO1.DEF unreadable",
       [&] {
         WriteHost(Host({{"files", "config,modem,exitinfo,useron"}}));
         dir(node + "DORINFO1.DEF");
       },
       {},
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string scratch = MakeScratchDir();
    ASSERT_EQ(chdir(scratch.c_str()), 0);
    node = scratch;
    sys = MakeScratchDir();
    ThisHost().info.StartDir = node;
    ThisHost().info.ExitInfoPath = FullHostPath(node + "EXITINFO.BBS");
    unsetenv("RA");
    c.arrange();
    expectedRows = c.rows;
    expectRunTimeError = c.exitCode != 0;
    EXPECT_EXIT(
        {
          AtProgramExit(CheckEndScreen);
          StartUp();
        },
        ::testing::ExitedWithCode(c.exitCode), "");
  }
}

TEST_F(HostFiles, ModemConfigFromStartDirElseSystemDirElseAMessage) {
  struct Case {
    bool inNode, inSys;
    uint8_t breakFlag;  // offset 10 as read
    bool read;
    const char* row1;
    bool nodeDir = false;  // a directory named MODEM.RA in the node
  } cases[] = {
      {true, true, 1, true, ""},
      {false, true, 2, true, ""},
      {false, false, 0, false, "\xFE Error opening MODEM.RA"},
      {false, true, 2, true, "", true},
      {false, false, 0, false, "\xFE Error opening MODEM.RA", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row1) + (c.nodeDir ? " (a directory in the node)" : ""));
    std::string nodeModem(kModemConfigSize, '\0'), sysModem(kModemConfigSize, '\0');
    nodeModem[10] = 1;
    sysModem[10] = 2;
    unlink((node + "MODEM.RA").c_str());
    rmdir((node + "MODEM.RA").c_str());
    unlink((sys + "MODEM.RA").c_str());
    WriteHost(Host({{"files", "config"}}));
    if (c.inNode) WriteFile(node + "MODEM.RA", nodeModem);
    if (c.nodeDir) mkdir((node + "MODEM.RA").c_str(), 0755);
    if (c.inSys) WriteFile(sys + "MODEM.RA", sysModem);
    std::memset(ThisHost().modemConfig, 0, sizeof ThisHost().modemConfig);
    ThisHost().info.ModemConfigRead = false;
    ThisHost().info.HostFound = false;
    ConsoleReset();
    DetectHost();
    EXPECT_TRUE(ThisHost().info.HostFound);
    EXPECT_EQ(ThisHost().info.ModemConfigRead, c.read);
    EXPECT_EQ(ThisHost().modemConfig[10], c.breakFlag);
    EXPECT_EQ(ScreenRow(1), Row(c.row1));
    EXPECT_EQ(ScreenRow(2), Row(""));
  }
}

TEST_F(HostFiles, MultiLineFlagChoosesWhereTheCallersFilesAre) {
  for (const char* multi : {"1", "0"}) {
    SCOPED_TRACE(multi);
    nodefiles::Settings atNode = Host({{"multiline", multi}, {"name", "Node Caller"}, {"com", "2"}});
    nodefiles::Settings atSys = Host({{"multiline", multi}, {"name", "System Caller"}, {"com", "3"}});
    WriteFile(node + "CONFIG.RA", nodefiles::ConfigRa(atNode, sys));
    WriteFile(node + "MODEM.RA", nodefiles::ModemRa(atNode));
    WriteFile(node + "EXITINFO.BBS", nodefiles::ExitInfoBbs(atNode));
    WriteFile(node + "DORINFO1.DEF", nodefiles::DorInfoDef(atNode));
    WriteFile(sys + "EXITINFO.BBS", nodefiles::ExitInfoBbs(atSys));
    WriteFile(sys + "DORINFO1.DEF", nodefiles::DorInfoDef(atSys));
    ThisHost().info.ExitInfoPath = FullHostPath(ThisHost().info.StartDir + "EXITINFO.BBS");
    StartUp();
    const bool perNode = multi[0] == '1';
    EXPECT_EQ(ThisHost().info.SystemDir, sys);
    EXPECT_EQ(ThisHost().info.ExitInfoPath, (perNode ? node : sys) + "EXITINFO.BBS");
    EXPECT_EQ(ExitInfoString(exitinfo::kCallerName), perNode ? "Node Caller" : "System Caller");
    EXPECT_EQ(ThisHost().info.ComNumber, perNode ? 2 : 3);
  }
}

TEST_F(HostFiles, PortNumberIsTheFourthCharacterOfTheFourthLine) {
  const std::string longLine(100, 'x');
  struct Case {
    std::string dorinfo;
    uint8_t com;
  } cases[] = {
      {"BBS\r\nJohn\r\nDoe\r\nCOM2\r\n19200 BAUD,N,8,1\r\n", 2},
      {"BBS\nJohn\nDoe\nCOM1\n", 1},
      // A lone CR ends a line as well, and a byte order mark is part of the
      // first line, which is not read.
      {"BBS\rJohn\rDoe\rCOM2\r", 2},
      {"\xEF\xBB\xBF"
       "BBS\r\nJohn\r\nDoe\r\nCOM3  \r\n",
       3},
      {"BBS\r\nJohn\r\n" + longLine + "\r\nCOM3 and more\r\n", 3},
      // One buffer serves every line: a short fourth line keeps what the
      // third left past its end.
      {"BBS\r\nJohn\r\nCOM4\r\nCO\r\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dorinfo);
    WriteHost(Host({{"files", "config,modem,exitinfo"}}));
    WriteFile(node + "DORINFO1.DEF", c.dorinfo);
    ThisHost().info.ComNumber = 0;
    StartUp();
    EXPECT_EQ(ThisHost().info.ComNumber, c.com);
  }
}

TEST_F(HostFiles, TheLastUserOnRecordWithTheExactNameGivesTheNode) {
  WriteHost(Host({{"name", "Ada Lovelace"}, {"files", "config,modem,exitinfo,dorinfo"}}));
  const std::string records[] = {
      nodefiles::UserOnRecord("Bob", "", 2),          nodefiles::UserOnRecord("Ada Lovelace", "Ada", 3),
      nodefiles::UserOnRecord("ada lovelace", "", 4), nodefiles::UserOnRecord("Ada Lovelace", "Countess", 7, "London"),
      nodefiles::UserOnRecord("Ada Lovelac", "", 8),  nodefiles::UserOnRecord("Ada Lovelace ", "", 9),
  };
  std::string useron;
  for (const std::string& r : records) useron += r;
  // A cut-off record at the end is not read.
  useron += nodefiles::UserOnRecord("Ada Lovelace", "", 12).substr(0, 100);
  WriteFile(sys + "USERON.BBS", useron);
  StartUp();
  EXPECT_EQ(ThisHost().info.NodeNumber, 7);
  EXPECT_EQ(ThisHost().info.UserOnRecord, 3);
  ASSERT_TRUE(ThisHost().info.UserOnFound);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ThisHost().info.UserOnImage), kUserOnSize), records[3]);
}

TEST_F(HostFiles, MissingOrUnreadableDropFilesChangeNothing) {
  for (bool asDirectories : {false, true}) {
    SCOPED_TRACE(asDirectories);
    WriteHost(Host({{"files", "config,modem,exitinfo"}}));
    if (asDirectories) {
      mkdir((sys + "USERON.BBS").c_str(), 0755);  // a read error ends the search quietly
    }
    ThisHost().info.ComNumber = 0;
    ThisHost().info.NodeNumber = 1;
    ConsoleReset();
    StartUp();
    EXPECT_EQ(ThisHost().info.ComNumber, 0);
    EXPECT_EQ(ThisHost().info.NodeNumber, 1);
    EXPECT_EQ(ThisHost().info.UserOnRecord, 0);
    EXPECT_FALSE(ThisHost().info.UserOnFound);
    EXPECT_EQ(ScreenRow(1), Row(""));
  }
}

TEST_F(HostFiles, NoMinutesLeftStartsWithOne) {
  const std::pair<const char*, uint16_t> cases[] = {{"0", 1}, {"1", 1}, {"45", 45}, {"65535", 65535}};
  for (const auto& [minutes, expected] : cases) {
    SCOPED_TRACE(minutes);
    WriteHost(Host({{"minutes", minutes}}));
    StartUp();
    EXPECT_EQ(RecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft), expected);
    EXPECT_TRUE(ThisHost().info.ExitInfoRead);
  }
}

TEST_F(HostFiles, EmulationComesFromTheAttributeBits) {
  struct Case {
    uint8_t attr, attr2;
    bool ansi, avatar;
  } cases[] = {
      {0x08, 0x00, true, false},
      {0x02, 0x02, false, true},
      {0xF7, 0xFD, false, false},  // every other bit set
      {0x00, 0x00, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attr));
    WriteHost(Host());
    std::string rec = ReadFile(node + "EXITINFO.BBS");
    rec[exitinfo::kAttr] = static_cast<char>(c.attr);
    rec[exitinfo::kAttr2] = static_cast<char>(c.attr2);
    WriteFile(node + "EXITINFO.BBS", rec);
    ThisHost().info.AnsiFlag = true;
    ThisHost().info.AvatarFlag = !c.avatar;
    StartUp();
    EXPECT_EQ(ThisHost().info.AnsiFlag, c.ansi);
    EXPECT_EQ(ThisHost().info.AvatarFlag, c.avatar);
  }
}

TEST_F(HostFiles, ShortRecordsLeaveTheRestOfTheImage) {
  WriteHost(Host({{"log", "HOST.LOG"}, {"multiline", "1"}}));
  const std::string config = ReadFile(node + "CONFIG.RA");
  struct Case {
    size_t length;
    std::string log;
  } cases[] = {
      {1410, ThisHost().info.HomeDir + "VESK.LOG"},
      {kHostConfigSize, "HOST.LOG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    WriteFile(node + "CONFIG.RA", config.substr(0, c.length));
    SetRecString(ThisHost().hostConfig, kHostConfigSize, hostconfig::kLogFileName, 60,
                 ThisHost().info.HomeDir + "VESK.LOG");
    DetectHost();
    EXPECT_TRUE(ThisHost().info.HostConfigRead);
    EXPECT_EQ(ThisHost().info.SystemDir, sys);
    EXPECT_EQ(HostConfigString(hostconfig::kLogFileName), c.log);
  }
  // A short exit record keeps what the image held past its end.
  const std::string exitinfo = ReadFile(node + "EXITINFO.BBS");
  WriteFile(node + "EXITINFO.BBS", exitinfo.substr(0, 1000));
  ThisHost().info.ExitInfoPath = node + "EXITINFO.BBS";
  ThisHost().exitInfo[exitinfo::kStatusPage] = 77;
  ReadExitInfo();
  EXPECT_EQ(ExitInfoString(exitinfo::kCallerName), "Demo Caller");
  EXPECT_EQ(StatusPage(), 77);
  EXPECT_EQ(RecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft), 1);  // past the end, so 0, so 1
}

TEST_F(HostFiles, HostFilesAreFoundWhateverTheirCase) {
  nodefiles::Settings s = Host({{"name", "Mixed Case"}, {"com", "2"}, {"node", "5"}, {"purgebreak", "1"}});
  WriteFile(node + "Config.Ra", nodefiles::ConfigRa(s, sys));
  WriteFile(node + "Modem.RA", nodefiles::ModemRa(s));
  WriteFile(node + "ExitInfo.bbs", nodefiles::ExitInfoBbs(s));
  WriteFile(node + "DorInfo1.Def", nodefiles::DorInfoDef(s));
  WriteFile(sys + "UserOn.BBS", nodefiles::UserOnBbs(s));
  StartUp();
  EXPECT_TRUE(ThisHost().info.HostConfigRead);
  EXPECT_TRUE(ThisHost().info.ModemConfigRead);
  EXPECT_EQ(ThisHost().modemConfig[10], 1);
  EXPECT_EQ(ExitInfoString(exitinfo::kCallerName), "Mixed Case");
  EXPECT_EQ(ThisHost().info.ComNumber, 2);
  EXPECT_EQ(ThisHost().info.NodeNumber, 5);
  EXPECT_EQ(ScreenRow(1), Row(""));
}

TEST_F(HostFiles, WithoutConfigHereTheRaDirectoryIsUsed) {
  const std::string dosStyle = [&] {
    std::string d = sys.substr(0, sys.size() - 1);
    for (char& ch : d)
      if (ch == '/') ch = '\\';
    return "C:" + d;
  }();
  const std::string values[] = {sys, sys.substr(0, sys.size() - 1), dosStyle};
  nodefiles::Settings s = Host({{"multiline", "0"}, {"name", "Single Line"}, {"com", "4"}, {"node", "2"}});
  WriteFile(sys + "CONFIG.RA", nodefiles::ConfigRa(s, sys));
  WriteFile(sys + "MODEM.RA", nodefiles::ModemRa(s));
  WriteFile(sys + "EXITINFO.BBS", nodefiles::ExitInfoBbs(s));
  WriteFile(sys + "DORINFO1.DEF", nodefiles::DorInfoDef(s));
  WriteFile(sys + "USERON.BBS", nodefiles::UserOnBbs(s));
  for (const std::string& ra : values) {
    SCOPED_TRACE(ra);
    setenv("RA", ra.c_str(), 1);
    ThisHost().info.HostConfigRead = ThisHost().info.ModemConfigRead = false;
    ThisHost().info.ExitInfoPath = FullHostPath(ThisHost().info.StartDir + "EXITINFO.BBS");
    ConsoleReset();
    StartUp();
    EXPECT_TRUE(ThisHost().info.HostConfigRead);
    EXPECT_TRUE(ThisHost().info.ModemConfigRead);
    EXPECT_EQ(ThisHost().info.SystemDir, sys);
    EXPECT_EQ(ThisHost().info.ExitInfoPath, sys + "EXITINFO.BBS");
    EXPECT_EQ(ExitInfoString(exitinfo::kCallerName), "Single Line");
    EXPECT_EQ(ThisHost().info.ComNumber, 4);
    EXPECT_EQ(ThisHost().info.NodeNumber, 2);
    EXPECT_EQ(ScreenRow(1), Row(""));
  }
}

// A relative path gets the current directory, here the node, in front. A drive letter without a
// separator after it counts as relative and is dropped. A leading slash or backslash, with or
// without a drive, makes the path absolute and leaves it unchanged, and backslashes are not
// converted.
TEST_F(HostFiles, FullHostPathIsAbsolute) {
  const std::pair<std::string, std::string> cases[] = {
      {"EXITINFO.BBS", node + "EXITINFO.BBS"},
      {"C:EXITINFO.BBS", node + "EXITINFO.BBS"},
      {"NODE1\\EXITINFO.BBS", node + "NODE1\\EXITINFO.BBS"},
      {"/ra/EXITINFO.BBS", "/ra/EXITINFO.BBS"},
      {"C:\\RA\\EXITINFO.BBS", "C:\\RA\\EXITINFO.BBS"},
      {"\\RA\\EXITINFO.BBS", "\\RA\\EXITINFO.BBS"},
  };
  for (const auto& [path, full] : cases) EXPECT_EQ(FullHostPath(path), full) << path;
}

}  // namespace
