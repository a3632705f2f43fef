// Who may add a line: the post limit (QUIPWALL.PST) and the twit list, in
// their parts and in the real door with a caller on a socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "door/post_limit.h"
#include "door/twit_list.h"
#include "platform/hostfs.h"
#include "support/caller_line.h"
#include "support/lock_holder.h"
#include "support/process_wait.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace {

std::string EmptyWall() {
  std::string s;
  for (int i = 0; i < 11; ++i) s += " \r\n(\r\n";
  return s;
}

int64_t Now() { return static_cast<int64_t>(time(nullptr)); }
std::string Ago(int64_t seconds) { return std::to_string(Now() - seconds); }

TEST(PostLimitOption, TakesNLinesInHHours) {
  const struct {
    const char* text;
    bool ok;
    int lines, hours;
  } cases[] = {
      {"3/24", true, 3, 24},  {"1/1", true, 1, 1},     {"999/8760", true, 999, 8760},  {"0/24", false, 0, 0},
      {"3/0", false, 0, 0},   {"1000/1", false, 0, 0}, {"1/8761", false, 0, 0},        {"3", false, 0, 0},
      {"3/", false, 0, 0},    {"/24", false, 0, 0},    {"-3/24", false, 0, 0},         {"3/24/1", false, 0, 0},
      {" 3/24", false, 0, 0}, {"3/24h", false, 0, 0},  {"99999999999/1", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PostLimit limit;
    EXPECT_EQ(ParsePostLimit(c.text, limit), c.ok);
    EXPECT_EQ(limit.on, c.ok);
    if (c.ok) {
      EXPECT_EQ(limit.lines, c.lines);
      EXPECT_EQ(limit.hours, c.hours);
    }
  }
}

TEST(PostRecords, AreReadBackAsWrittenAndADamagedFileIsNoRecords) {
  const std::vector<PostRecord> written{{1700000000, "Ada Lovelace"}, {1700000100, "Bob"}, {1700000200, ""}};
  std::vector<PostRecord> read;
  int bad = 0;
  ASSERT_TRUE(ParsePostRecords(FormatPostRecords(written), read, bad));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].when, 1700000000);
  EXPECT_EQ(read[0].name, "Ada Lovelace");
  EXPECT_EQ(read[2].name, "");
  // CR LF and blank lines of a hand edit are read too.
  ASSERT_TRUE(ParsePostRecords("1 A\r\n\r\n2 B\r\n", read, bad));
  EXPECT_EQ(read.size(), 2u);
  const struct {
    const char* bytes;
    int line;
  } damaged[] = {{"1 A\nx B\n", 2},
                 {"1 A\n12\n", 2},
                 {"-1 A\n", 1},
                 {"1 A\x1b[2J\n", 1},
                 {"\x01\x02\x03\x04 \xff\n", 1},
                 {"1234567890123456789 A\n", 1}};
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.bytes);
    read = written;
    EXPECT_FALSE(ParsePostRecords(d.bytes, read, bad));
    EXPECT_EQ(bad, d.line);
    EXPECT_TRUE(read.empty());
  }
}

TEST(PostRecords, CountInTheWindowByNameWhateverItsCase) {
  const int64_t now = 1800000000;
  const std::vector<PostRecord> records{
      {now - 10, "Ada Lovelace"},
      {now - 23 * 3600, "ADA LOVELACE"},
      {now - 24 * 3600, "ada lovelace"},
      {now - 3600, " ada lovelace "},
      {now - 5, "Bob"},
      {now + 30 * 3600, "Ada Lovelace"},
      {now + 60, "Ada Lovelace"},
  };
  // The one at exactly 24 hours has left the window, as has the one a day
  // and more ahead (a clock set back that far).
  EXPECT_EQ(PostsBy(records, CallerKey("Ada Lovelace"), now, 24), 4);
  EXPECT_EQ(PostsBy(records, CallerKey("Ada Lovelace"), now, 1), 2);
  EXPECT_EQ(PostsBy(records, CallerKey("bob"), now, 24), 1);
  EXPECT_EQ(PostsBy(records, CallerKey("Ada"), now, 24), 0);
  // Code page 437 letters fold too.
  EXPECT_EQ(CallerKey("J\x94rg M\x81ller"), CallerKey("J\x99RG M\x9ALLER"));
}

TEST(TwitListFile, NamesOneALineWithCommentsAndBlankLines) {
  const std::vector<std::string> keys = ParseTwitList(
      "# pests of the month\n"
      "Bob Pest\r\n"
      "\n"
      "   \t\n"
      "  sPaM KiNg  \n"
      "   # an indented comment\n"
      "J\xC3\xB6rg\n"  // UTF-8, as an editor on Linux writes it
      "Last Without End");
  EXPECT_EQ(keys, (std::vector<std::string>{"BOB PEST", "SPAM KING", "J\x99RG", "LAST WITHOUT END"}));
}

// The door for a caller on a socket, with extra arguments; `prepare` runs on
// the node directory first. Ada Lovelace (handle Countess) remote, or the
// local Demo Caller.
struct Door {
  std::string dir;
  RunningProgram door;
  Caller caller{-1, {}};
};

Door StartDoor(const std::vector<std::string>& extra, const std::function<void(const std::string&)>& prepare = nullptr,
               const std::string& home = "") {
  Door d;
  d.dir = MakeNodeDir(QUIPWALL_BIN, true, RemoteCallerSettings());
  if (prepare) prepare(home.empty() ? d.dir : home);
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  std::vector<std::string> args{"1", "--socket", "3", "--screen-dump", d.dir + "screen.bin"};
  if (!home.empty()) args.insert(args.end(), {"--home", home});
  args.insert(args.end(), extra.begin(), extra.end());
  d.door = StartProgram(d.dir + "quipwall", d.dir, args, sv[1], true);
  close(sv[1]);
  d.caller.fd = sv[0];
  return d;
}

// On the wall screen with QUIT chosen: Right `rights` times, then Enter
// (1 HANDLE, 2 NAME, 3 ANONYMOUS).
void Pick(Caller& caller, int rights) {
  constexpr const char* kLabels[] = {"HANDLE", "NAME", "ANONYMOUS"};
  for (int i = 0; i < rights; ++i) caller.MoveRight(kLabels[i]);
  caller.Type("\r");
}

// Waits for the end and gives the log.
std::string Finish(Door& d) {
  EXPECT_TRUE(d.caller.WaitForClose(kSafetyNetMs));
  const ProgramRun run = FinishProgram(d.door, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  close(d.caller.fd);
  return ReadFile(d.dir + "QUIPWALL.LOG");
}

void Prepare(const std::string& pst, const std::string& dir) { WriteFile(dir + "QUIPWALL.PST", pst); }

const char* const kLimitLog = "QuipWall: Ada Lovelace may not add a line: 2 lines in the last 24 hours, the limit";

// Over the limit under any of the three names: the real name counts, so
// neither the handle nor the anonymous text gets round it.
TEST(PostLimitDoor, ACallerOverTheLimitIsToldAndNotAskedForALine) {
  for (int pick : {1, 2, 3}) {
    SCOPED_TRACE(pick);
    // Counted under other spellings of the same name.
    const std::string pst = Ago(60) + " ADA LOVELACE\n" + Ago(23 * 3600) + " ada lovelace\n";
    Door d = StartDoor({"--post-limit", "2/24"}, [&pst](const std::string& dir) { Prepare(pst, dir); });
    ASSERT_TRUE(d.caller.WaitFor("QUiT", kSafetyNetMs));
    Pick(d.caller, pick);
    ASSERT_TRUE(WaitForDumpRow(d.dir + "screen.bin", 23, "Limit reached: 2 lines in 24 hours.", kSafetyNetMs));
    const std::string log = Finish(d);
    EXPECT_EQ(d.caller.received.find("Use Arrows to Choose Color"), std::string::npos);
    EXPECT_NE(d.caller.received.find("Limit reached: 2 lines in 24 hours."), std::string::npos);
    EXPECT_NE(log.find(std::string(kLimitLog) + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("wrote:"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(d.dir + "QUIPWALL.DAT"), EmptyWall());
    EXPECT_EQ(ReadFile(d.dir + "QUIPWALL.PST"), pst);
  }
}

// A line under the limit is stored and counted; the lines that have left
// the window are not counted (with them the caller would be at the limit)
// and are dropped from the file; another caller's stay.
TEST(PostLimitDoor, ALineUnderTheLimitIsStoredAndCountedAsTheWindowSlides) {
  const std::string recent = Ago(3600) + " Ada Lovelace\n";
  const std::string other = Ago(7200) + " Bob\n";
  const std::string pst = Ago(24 * 3600 + 60) + " Ada Lovelace\n" + recent + Ago(48 * 3600) + " ADA LOVELACE\n" + other;
  const int64_t before = Now();
  Door d = StartDoor({"--post-limit=2/24"}, [&pst](const std::string& dir) { Prepare(pst, dir); });
  ASSERT_TRUE(d.caller.WaitFor("QUiT", kSafetyNetMs));
  Pick(d.caller, 3);  // anonymous: counted all the same
  ASSERT_TRUE(WaitForDumpRow(d.dir + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
  d.caller.Type("Still welcome\r");
  const std::string log = Finish(d);
  EXPECT_NE(log.find("Ada Lovelace wrote: Still welcome\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("may not add"), std::string::npos) << log;
  const std::string after = ReadFile(d.dir + "QUIPWALL.PST");
  ASSERT_EQ(after.rfind(recent + other, 0), 0u) << after;
  const std::string added = after.substr(recent.size() + other.size());
  ASSERT_EQ(added.size(), 11u + 13u) << after;
  const int64_t when = std::stoll(added.substr(0, 10));
  EXPECT_GE(when, before);
  EXPECT_LE(when, Now());
  EXPECT_EQ(added.substr(10), " Ada Lovelace\n");
  // The next call is over the limit.
  Door next = StartDoor({"--post-limit", "2/24"}, [&after](const std::string& dir) { Prepare(after, dir); });
  ASSERT_TRUE(next.caller.WaitFor("QUiT", kSafetyNetMs));
  Pick(next.caller, 1);
  ASSERT_TRUE(WaitForDumpRow(next.dir + "screen.bin", 23, "Limit reached", kSafetyNetMs));
  EXPECT_NE(Finish(next).find(kLimitLog), std::string::npos);
}

// A file someone spoilt is logged and counts nothing; the door goes on, and
// the next line writes a sound file.
TEST(PostLimitDoor, ADamagedFileIsLoggedAndReadAsEmpty) {
  const std::string damaged = Ago(60) + " Ada Lovelace\n" + "garbage \x1b[2J\n" + Ago(60) + " Ada Lovelace\n";
  Door d = StartDoor({"--post-limit", "1/24"}, [&damaged](const std::string& dir) { Prepare(damaged, dir); });
  ASSERT_TRUE(d.caller.WaitFor("QUiT", kSafetyNetMs));
  Pick(d.caller, 1);
  ASSERT_TRUE(WaitForDumpRow(d.dir + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
  d.caller.Type("Hello\r");
  const std::string log = Finish(d);
  EXPECT_NE(log.find("Ada Lovelace wrote: Hello\r\n"), std::string::npos) << log;
  const std::string report =
      "QuipWall: " + HostNativePath(d.dir + "QUIPWALL.PST") + " is damaged at line 2; no lines counted from it\r\n";
  EXPECT_NE(log.find(report), std::string::npos) << log;
  // Once, though it was read at the pick and again at the store.
  EXPECT_EQ(log.find(report), log.rfind(report)) << log;
  const std::string after = ReadFile(d.dir + "QUIPWALL.PST");
  EXPECT_EQ(after.size(), 11u + 13u) << after;
  EXPECT_EQ(after.find("garbage"), std::string::npos);
}

TEST(TwitListDoor, ACallerOnTheListIsToldAndNotAskedForALine) {
  const std::string list = MakeScratchDir() + "twits.txt";
  WriteFile(list, "# known pests\n\nSomebody Else\n  ada LOVELACE \n");
  Door d = StartDoor({"--twit-list", list});
  ASSERT_TRUE(d.caller.WaitFor("QUiT", kSafetyNetMs));
  Pick(d.caller, 2);
  ASSERT_TRUE(WaitForDumpRow(d.dir + "screen.bin", 23, "You may read the wall but not write on it.", kSafetyNetMs));
  const std::string log = Finish(d);
  EXPECT_EQ(d.caller.received.find("Use Arrows to Choose Color"), std::string::npos);
  EXPECT_NE(log.find("QuipWall: Ada Lovelace may not add a line: on the twit list\r\n"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(d.dir + "QUIPWALL.DAT"), EmptyWall());
  // A list alone keeps no count.
  EXPECT_FALSE(HostExists(d.dir + "QUIPWALL.PST"));
}

TEST(TwitListDoor, ACallerNotOnTheListWritesAsBefore) {
  const std::string list = MakeScratchDir() + "twits.txt";
  WriteFile(list, "Ada\nLovelace\nAda Lovelace Jr\n");
  Door d = StartDoor({"--twit-list", list, "--post-limit", "5/1"});
  ASSERT_TRUE(d.caller.WaitFor("QUiT", kSafetyNetMs));
  Pick(d.caller, 1);
  ASSERT_TRUE(WaitForDumpRow(d.dir + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
  d.caller.Type("Fine\r");
  const std::string log = Finish(d);
  EXPECT_NE(log.find("Ada Lovelace wrote: Fine\r\n"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(d.dir + "QUIPWALL.PST").substr(10), " Ada Lovelace\n");
}

// The sysop at the local keyboard is not held by the limit, and their lines
// are not counted.
TEST(PostLimitDoor, ALocalSessionIsExempt) {
  const std::string dir = MakeNodeDir(QUIPWALL_BIN);
  const std::string pst = Ago(60) + " Demo Caller\n";
  WriteFile(dir + "QUIPWALL.PST", pst);
  const std::string dump = dir + "screen.bin";
  RunningProgram p = StartProgram(dir + "quipwall", dir, {"1", "--post-limit", "1/24", "--screen-dump", dump});
  ASSERT_TRUE(WaitForDumpRow(dump, 23, "QUiT", kSafetyNetMs));
  EXPECT_TRUE(ChooseHandleOnKeyboard(p, dump));
  ASSERT_TRUE(WaitForDumpRow(dump, 23, "Use Arrows to Choose Color", kSafetyNetMs));
  TypeKeys(p, {{0, "Sysop here\r"}});
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0);
  const std::string log = ReadFile(dir + "QUIPWALL.LOG");
  EXPECT_NE(log.find("Demo Caller wrote: Sysop here\r\n"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(dir + "QUIPWALL.PST"), pst);
}

// The same caller on two nodes with one line left: both pass the pick, both
// lines wait for the wall together, and the limit is counted again under
// the lock, so one is stored and the other node's caller is told.
TEST(PostLimitDoor, TwoNodesAtOnceStoreOneLineOfTheLast) {
  // One data directory for both nodes.
  const std::string home = MakeDoorDir(QUIPWALL_BIN);
  WriteFile(home + "QUIPWALL.DAT", EmptyWall());
  const std::string pst = Ago(60) + " Ada Lovelace\n";
  Door a = StartDoor(
      {"--post-limit", "2/24"}, [&pst](const std::string& dir) { Prepare(pst, dir); }, home);
  Door b = StartDoor({"--post-limit", "2/24"}, nullptr, home);
  ASSERT_TRUE(a.caller.WaitFor("QUiT", kSafetyNetMs))
      << FinishProgram(a.door, 100).errors << ReadFile(a.dir + "QUIPWALL.LOG");
  ASSERT_TRUE(b.caller.WaitFor("QUiT", kSafetyNetMs))
      << FinishProgram(b.door, 100).errors << ReadFile(b.dir + "QUIPWALL.LOG");
  LockHolder holder;
  ASSERT_TRUE(holder.Take(home + "QUIPWALL.DAT"));
  for (Door* d : {&a, &b}) Pick(d->caller, 1);
  for (Door* d : {&a, &b})
    ASSERT_TRUE(WaitForDumpRow(d->dir + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
  a.caller.Type("From node A\r");
  b.caller.Type("From node B\r");
  for (Door* d : {&a, &b}) ASSERT_TRUE(WaitForDumpRow(d->dir + "screen.bin", 21, "From node", kSafetyNetMs));
  // Both are waiting for the wall now.
  for (Door* d : {&a, &b}) ASSERT_TRUE(WaitUntilWaitingForLock(d->door.pid, home + "QUIPWALL.DAT", kSafetyNetMs));
  EXPECT_EQ(ReadFile(home + "QUIPWALL.DAT"), EmptyWall());
  holder.Release();
  const std::string logs = Finish(a) + Finish(b);
  const std::string wall = ReadFile(home + "QUIPWALL.DAT");
  // The lines' last characters, in their colour.
  const bool aStored = wall.find("2 7A\r\n") != std::string::npos;
  const bool bStored = wall.find("2 7B\r\n") != std::string::npos;
  EXPECT_NE(aStored, bStored) << wall;
  EXPECT_EQ(logs.find("wrote:"), logs.rfind("wrote:")) << logs;
  EXPECT_NE(logs.find(kLimitLog), std::string::npos) << logs;
  const std::string after = ReadFile(home + "QUIPWALL.PST");
  ASSERT_EQ(after.rfind(pst, 0), 0u) << after;
  EXPECT_EQ(after.size(), pst.size() * 2) << after;
  // The refused node told its caller so.
  const Door& refused = aStored ? b : a;
  const Door& stored = aStored ? a : b;
  EXPECT_NE(refused.caller.received.find("Limit reached: 2 lines in 24 hours."), std::string::npos);
  EXPECT_EQ(stored.caller.received.find("Limit reached"), std::string::npos);
}

TEST(PostLimitCommandLine, AMistakeIsOneLineAndExitCode2) {
  const std::string dir = MakeDoorDir(QUIPWALL_BIN);
  const std::string fifo = dir + "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--post-limit", "0/24"}, "quipwall: --post-limit 0/24: not N/H, at most N lines (1-999) in H hours (1-8760)\n"},
      {{"--post-limit=3"}, "quipwall: --post-limit 3: not N/H, at most N lines (1-999) in H hours (1-8760)\n"},
      {{"--post-limit"}, "quipwall: --post-limit needs N/H (N lines in H hours)\n"},
      {{"--twit-list", dir + "missing"}, "quipwall: --twit-list " + dir + "missing: No such file or directory\n"},
      {{"--twit-list", fifo}, "quipwall: --twit-list " + fifo + ": it is a FIFO, not a regular file\n"},
      {{"--twit-list"}, "quipwall: --twit-list needs a file name\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<std::string> args{"1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunningProgram p = StartProgram(dir + "quipwall", dir, args, -1, true);
    const ProgramRun run = FinishProgram(p, kSafetyNetMs);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errors, c.error);
    EXPECT_EQ(run.output, "");
  }
}

}  // namespace
