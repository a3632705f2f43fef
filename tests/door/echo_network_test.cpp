// Two boards on one machine sharing one wall through FTN echomail: each has
// its own door home, its own crashmail tosser and its own binkd mailer, the
// mailers linked over localhost. A line typed on one board (the real door,
// with a caller on a socket) must reach the other's wall through the
// tosser's scan, the mailers' session, the other tosser's toss and the
// wall's import, and back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "door/echo_area.h"
#include "door/echo_message.h"
#include "door/wall_store.h"
#include "support/caller_line.h"
#include "support/run_program.h"
#include "support/tcp_port.h"
#include "support/test_env.h"
#include "tools/node_files.h"

namespace {

const char* const kCrashmail = "/usr/bin/crashmail";
const char* const kBinkd = "/usr/sbin/binkd";

struct Board {
  std::string name;     // "a" or "b"
  std::string address;  // its FTN address
  std::string home;     // the door's directory
  std::string ftn;      // the tosser's and mailer's directories
  int port = 0;
  RunningProgram mailer{-1, -1, -1};
};

// Runs a command line in dir to its end; its output with its errors.
ProgramRun Shell(const std::string& dir, const std::string& command, int timeoutMs = 60000) {
  RunningProgram p = StartProgram("/bin/sh", dir, {"-c", command + " 2>&1"});
  return FinishProgram(p, timeoutMs);
}

void SetUpBoard(Board& b, const Board& peer) {
  const std::string& d = b.ftn;
  for (const char* sub : {"area", "inb", "outb", "tmp", "bad", "netmail"}) mkdir((d + sub).c_str(), 0755);
  WriteFile(d + "crashmail.prefs", "SYSOP \"Sysop " + b.name +
                                       "\"\n"
                                       "LOGFILE \"" +
                                       d +
                                       "crashmail.log\"\n"
                                       "LOGLEVEL 5\n"
                                       "DUPEFILE \"" +
                                       d +
                                       "crashmail.dupes\" 200\n"
                                       "DUPEMODE KILL\n"
                                       "LOOPMODE LOG\n"
                                       "DEFAULTZONE 2\n"
                                       "INBOUND \"" +
                                       d +
                                       "inb\"\n"
                                       "OUTBOUND \"" +
                                       d +
                                       "outb\"\n"
                                       "TEMPDIR \"" +
                                       d +
                                       "tmp\"\n"
                                       "CREATEPKTDIR \"" +
                                       d +
                                       "tmp\"\n"
                                       "PACKETDIR \"" +
                                       d +
                                       "outb\"\n"
                                       "STATSFILE \"" +
                                       d +
                                       "crashmail.stats\"\n"
                                       "NOROUTE\n"
                                       "MSG_HIGHWATER\n"
                                       "AKA " +
                                       b.address +
                                       "\n"
                                       "DOMAIN \"fidonet\"\n"
                                       "NODE " +
                                       peer.address +
                                       " \"\" \"\"\n"
                                       "NETMAIL \"NETMAIL\" " +
                                       b.address + " MSG \"" + d +
                                       "netmail\"\n"
                                       "AREA \"BAD\" " +
                                       b.address + " MSG \"" + d +
                                       "bad\"\n"
                                       "AREA \"QUIPWALL\" " +
                                       b.address + " MSG \"" + d +
                                       "area\"\n"
                                       "EXPORT " +
                                       peer.address + "\n");
  WriteFile(d + "binkd.cfg", "domain fidonet " + d +
                                 "outb 2\n"
                                 "address " +
                                 b.address +
                                 "@fidonet\n"
                                 "sysname \"Board " +
                                 b.name + "\"\nsysop \"Sysop " + b.name +
                                 "\"\nlocation \"here\"\n"
                                 "nodeinfo 115200,TCP,BINKP\n"
                                 "iport " +
                                 std::to_string(b.port) +
                                 "\n"
                                 "try 1\nhold 1s\n"
                                 "inbound " +
                                 d + "inb\ninbound-nonsecure " + d + "inb\ntemp-inbound " + d +
                                 "inb\n"
                                 "log " +
                                 d +
                                 "binkd.log\nloglevel 4\nconlog 0\n"
                                 "pid-file " +
                                 d +
                                 "binkd.pid\n"
                                 "node " +
                                 peer.address + "@fidonet 127.0.0.1:" + std::to_string(peer.port) + " -\n");
  WriteFile(b.home + "QUIPWALL.FTN", "Area " + d + "area\r\nAddress " + b.address + "\r\nTag BBS" +
                                         std::string(1, static_cast<char>(toupper(b.name[0]))) + "\r\nOrigin Board " +
                                         b.name + " on localhost\r\n");
}

// A caller on a socket picks HANDLE and types a line; before that the wall
// must show `newest` on its bottom row, when given.
void TypeALine(const Board& b, const std::string& text, const std::string& newest = "") {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  RunningProgram door =
      StartProgram(b.home + "quipwall", b.home, {"1", "--socket", "3", "--screen-dump", b.home + "screen.bin"}, sv[1]);
  close(sv[1]);
  Caller caller{sv[0], {}};
  ASSERT_TRUE(caller.WaitFor("QUiT", kSafetyNetMs));
  if (!newest.empty()) { EXPECT_TRUE(WaitForDumpRow(b.home + "screen.bin", 21, newest, kSafetyNetMs)) << newest; }
  // Right (QUIT wraps to HANDLE), and Enter once HANDLE shows chosen.
  caller.ChooseHandle();
  ASSERT_TRUE(WaitForDumpRow(b.home + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
  const std::string keys = text + "\r";
  ASSERT_EQ(write(sv[0], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  ProgramRun run = FinishProgram(door, kSafetyNetMs);
  close(sv[0]);
  EXPECT_EQ(run.exitCode, 0);
}

class EchoNetwork : public ::testing::Test {
 protected:
  Board a, b;
  void SetUp() override {
    std::string missing;
    for (const char* tool : {kCrashmail, kBinkd})
      if (access(tool, X_OK) != 0) missing += std::string(missing.empty() ? "" : " and ") + tool;
    if (!missing.empty())
      GTEST_SKIP() << "\n\n*** " << missing << " missing (apt-get install crashmail binkd; tools/test.sh does it): "
                   << "the two-board echomail test did NOT run ***\n";
    a = Board{"a", "2:250/1", MakeNodeDir(QUIPWALL_BIN, true, RemoteCallerSettings()), MakeScratchDir(), FreePort()};
    b = Board{"b", "2:250/2", MakeNodeDir(QUIPWALL_BIN, true, RemoteCallerSettings()), MakeScratchDir(), FreePort()};
    SetUpBoard(a, b);
    SetUpBoard(b, a);
    for (Board* x : {&a, &b}) x->mailer = StartProgram(kBinkd, x->ftn, {"-s", x->ftn + "binkd.cfg"});
  }
  void TearDown() override {
    for (Board* x : {&a, &b})
      if (x->mailer.pid > 0) {
        kill(x->mailer.pid, SIGTERM);
        FinishProgram(x->mailer, 5000);
      }
  }
  // The sysop's events: scan on the sender, a mailer session, toss and
  // import on the receiver (a QuipWall board's).
  void Relay(const Board& from, const Board& to, bool import = true) {
    ProgramRun r = Shell(from.ftn, std::string(kCrashmail) + " SETTINGS " + from.ftn + "crashmail.prefs SCAN");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    r = Shell(from.ftn, std::string(kBinkd) + " -p -P " + to.address + " " + from.ftn + "binkd.cfg");
    EXPECT_EQ(r.exitCode, 0) << r.output << ReadFile(from.ftn + "binkd.log");
    r = Shell(to.ftn, std::string(kCrashmail) + " SETTINGS " + to.ftn + "crashmail.prefs TOSS");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    if (!import) return;
    r = Shell(to.home, to.home + "quipwall --wall-import");
    EXPECT_EQ(r.exitCode, 0) << r.output;
  }
  WallEntry Newest(const Board& x) {
    WallContents w;
    ParseWall(ReadFile(x.home + "QUIPWALL.DAT"), w);
    return w.entries[10];
  }
};

TEST_F(EchoNetwork, ALineTravelsToTheOtherBoardAndBackOnce) {
  TypeALine(a, "Hello from A");
  const WallEntry typedOnA = Newest(a);
  ASSERT_EQ(typedOnA.author, "Countess \xE8 ");
  Relay(a, b);
  EXPECT_EQ(Newest(b).author, "Countess@BBSA \xE8 ") << ReadFile(b.ftn + "crashmail.log");
  EXPECT_EQ(Newest(b).line, typedOnA.line);  // colours and all

  TypeALine(b, "And back from B", "Countess@BBSA \xE8 Hello from A");
  const WallEntry typedOnB = Newest(b);
  Relay(b, a);
  EXPECT_EQ(Newest(a).author, "Countess@BBSB \xE8 ");
  EXPECT_EQ(Newest(a).line, typedOnB.line);

  // Every step again, both ways: nothing new, nothing twice.
  const std::string wallA = ReadFile(a.home + "QUIPWALL.DAT"), wallB = ReadFile(b.home + "QUIPWALL.DAT");
  Relay(a, b);
  Relay(b, a);
  Relay(a, b);
  EXPECT_EQ(ReadFile(a.home + "QUIPWALL.DAT"), wallA);
  EXPECT_EQ(ReadFile(b.home + "QUIPWALL.DAT"), wallB);
  // Each area holds its board's own line, sent, and the other's, once.
  for (const Board* x : {&a, &b}) {
    std::vector<uint32_t> numbers;
    std::string error;
    ASSERT_TRUE(ListAreaMessages(x->ftn + "area/", numbers, error)) << error;
    EXPECT_EQ(numbers, (std::vector<uint32_t>{2, 3})) << x->name;
    for (uint32_t n : numbers) {
      EchoLine msg;
      std::string why;
      ASSERT_TRUE(ParseEchoMessage(ReadFile(x->ftn + "area/" + std::to_string(n) + ".msg"), msg, why)) << why;
      EXPECT_TRUE(msg.attr & msgattr::kSent) << x->name << " " << n;
    }
  }
}

// Board b is of another kind: a script that posts and reads one-liners only
// in the convention the data echo's clients share. Board a's wall goes out
// in that convention. Lines go both ways, each exactly once.
TEST_F(EchoNetwork, OnelinersTravelBetweenTheWallAndABoardOfAnotherKind) {
  const std::string script = std::string(QUIP_SOURCE_DIR) + "/tests/support/oneliner_board.py";
  if (Shell(b.ftn, "python3 -c pass").exitCode != 0) GTEST_SKIP() << "no python3 for the other board's script";
  WriteFile(a.home + "QUIPWALL.FTN", ReadFile(a.home + "QUIPWALL.FTN") + "Format ibol\r\nBoard Board A\r\n");
  auto onB = [&](const std::string& args) {
    ProgramRun r = Shell(b.ftn, "python3 " + script + " " + args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
  };
  onB("post " + b.ftn + "area 2:250/2 Zed 'Far Board' '|12Hello from far' 'and a second'");
  Relay(b, a);
  WallContents w;
  ParseWall(ReadFile(a.home + "QUIPWALL.DAT"), w);
  EXPECT_EQ(w.entries[9].author, "Zed@Far Board \xE8 ") << ReadFile(a.ftn + "crashmail.log");
  EXPECT_EQ(w.entries[9].line, "4H4e4l4l4o4 4f4r4o4m4 4f4a4r");  // |12 gives the colour
  EXPECT_EQ(w.entries[10].author, "Zed@Far Board \xE8 ");
  EXPECT_EQ(w.entries[10].line, "/a/n/d/ /a/ /s/e/c/o/n/d");

  TypeALine(a, "Hello from A", "Zed@Far Board \xE8 and a second");
  Relay(a, b, /*import=*/false);
  const std::string expected =
      "Zed|Far Board||12Hello from far\nZed|Far Board|and a second\nCountess|Board A|Hello from A\n";
  EXPECT_EQ(onB("read " + b.ftn + "area"), expected);

  // Every step again, both ways: nothing new, nothing twice.
  const std::string wallA = ReadFile(a.home + "QUIPWALL.DAT");
  Relay(a, b, false);
  Relay(b, a);
  Relay(a, b, false);
  Relay(b, a);
  EXPECT_EQ(ReadFile(a.home + "QUIPWALL.DAT"), wallA);
  EXPECT_EQ(onB("read " + b.ftn + "area"), expected);
}

// The import killed at any moment: the wall is the old one or the new one,
// never a broken file, and a run to the end afterwards brings the wall to
// what one whole run gives.
TEST(EchoImportKilled, LeavesTheWallWhole) {
  const std::string home = MakeNodeDir(QUIPWALL_BIN, true);
  const std::string area = MakeScratchDir();
  WriteFile(home + "QUIPWALL.FTN", "Area " + area + "\r\nAddress 2:250/1\r\nTag BBSA\r\nOrigin A\r\n");
  EchoSettings other;
  other.address = FtnAddress{2, 250, 2, 0};
  other.boardTag = "BBSB";
  other.origin = "B";
  constexpr int kMessages = 20000;
  for (int i = 0; i < kMessages; ++i)
    WriteFile(area + std::to_string(2 + i) + ".msg", FormatEchoMessage("n" + std::to_string(i) + " \xE8 ", "/l/i/n/e",
                                                                       other, static_cast<uint32_t>(1000 + i), 0));
  WriteFile(home + "QUIPWALL.DAT", "");
  std::string before;
  for (int i = 0; i < 11; ++i) before += "old \xE8 \r\n/o\r\n";
  WriteFile(home + "QUIPWALL.DAT", before);
  for (int delayMs : {2, 5, 10, 20, 40, 80, 120, 160, 200}) {
    RunningProgram p = StartProgram(home + "quipwall", home, {"--wall-import"});
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(p.pid, SIGKILL);
    FinishProgram(p, kSafetyNetMs);
    const std::string wall = ReadFile(home + "QUIPWALL.DAT");
    WallContents w;
    ParseWall(wall, w);
    EXPECT_EQ(FormatWall(w), wall) << "killed after " << delayMs << " ms";
    for (int i = 1; i <= 11; ++i)
      EXPECT_TRUE(w.entries[i - 1].author == "old \xE8 " ||
                  w.entries[i - 1].author.find("@BBSB \xE8 ") != std::string::npos)
          << w.entries[i - 1].author;
  }
  RunningProgram p = StartProgram(home + "quipwall", home, {"--wall-import"});
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  WallContents w;
  ParseWall(ReadFile(home + "QUIPWALL.DAT"), w);
  for (int i = 1; i <= 11; ++i)
    EXPECT_EQ(w.entries[i - 1].author, "n" + std::to_string(kMessages - 12 + i) + "@BBSB \xE8 ");
  // What the killed runs left half written is gone.
  for (const std::string& name : DirectoryNames(home)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// The command as the sysop's schedule runs it: its report on standard
// output, complaints on standard error, no screen, and an exit code to act on.
TEST(WallImportCommand, ReportsOnItsStreamsAndExitCode) {
  const std::string home = MakeNodeDir(QUIPWALL_BIN, true);
  const std::string area = MakeScratchDir();
  struct Case {
    const char* name;
    std::string settings;  // empty: no QUIPWALL.FTN
    std::string args;
    int code;
    std::string out, err;
  } cases[] = {
      {"not linked", "", "--wall-import", 1, "",
       "quipwall: the wall is not linked to an echo area (no QUIPWALL.FTN in "},
      {"a bad settings file", "Area /x\r\nAdress 2:250/1\r\n", "--wall-import", 1, "",
       "QUIPWALL.FTN line 2: unknown setting \"Adress\""},
      {"linked, nothing new", "Area " + area + "\r\nAddress 2:250/1\r\nTag A\r\nOrigin o\r\n", "--wall-import", 0,
       "quipwall: 0 new lines from " + area +
           " (0 by QuipWall, 0 by InterBBS Oneliner; 0 of this board's own, 0 seen before, 0 of other software, 0 "
           "skipped)\n",
       ""},
      {"other arguments with it", "", "--wall-import 1", 2, "",
       "quipwall: \"1\" does not go with --wall-list, --wall-delete, --wall-import or --wall-html\n"},
      {"with another wall command", "", "--wall-import --wall-list", 2, "",
       "quipwall: give one of --wall-list, --wall-delete, --wall-import and --wall-html, once\n"},
  };
  for (const Case& c : cases) {
    std::remove((home + "QUIPWALL.FTN").c_str());
    if (!c.settings.empty()) WriteFile(home + "QUIPWALL.FTN", c.settings);
    RunningProgram p = StartProgram("/bin/sh", home, {"-c", "./quipwall " + c.args + " 2>stderr.txt"});
    ProgramRun run = FinishProgram(p, kSafetyNetMs);
    const std::string err = ReadFile(home + "stderr.txt");
    EXPECT_EQ(run.exitCode, c.code) << c.name;
    EXPECT_EQ(run.output, c.out) << c.name;
    EXPECT_NE(err.find(c.err), std::string::npos) << c.name << ": " << err;
    if (c.err.empty()) { EXPECT_EQ(err, "") << c.name; }
  }
}

// An installed door keeps its wall in the data directory --home names; the
// import finds its link, its mark and the wall there.
TEST(WallImportCommand, WorksInTheDataDirectoryHomeNames) {
  const std::string data = MakeScratchDir(), area = MakeScratchDir();
  WriteFile(data + "QUIPWALL.FTN", "Area " + area + "\r\nAddress 2:250/1\r\nTag A\r\nOrigin o\r\n");
  EchoSettings other;
  other.address = FtnAddress{2, 250, 2, 0};
  other.boardTag = "BBSB";
  other.origin = "B";
  WriteFile(area + "2.msg", FormatEchoMessage("Bea \xE8 ", "/h/i", other, 1, 0));
  RunningProgram p = StartProgram(QUIPWALL_BIN, MakeScratchDir(), {"--wall-import", "--home", data});
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  WallContents w;
  ParseWall(ReadFile(data + "QUIPWALL.DAT"), w);
  EXPECT_EQ(w.entries[10].author, "Bea@BBSB \xE8 ");
  EXPECT_NE(ReadFile(data + "QUIPWALL.HWM").find("Seen 2:250/2 00000001"), std::string::npos);
}

}  // namespace
