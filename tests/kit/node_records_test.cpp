/*
 * Checks the small files through which a session and the other nodes of a host learn about each
 * other: the activity text, the page status and the list of callers online. Most tests start a
 * ready-made session and set bytes of the host configuration directly, then call the Door
 * functions and compare the files or the answers. The paging tests also set a manual clock, since
 * availability depends on the status file, the weekday and the time. The caller-list tests instead
 * write a whole node directory and run the real start-up on it, because the record written later
 * depends on what was read then.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/link/session_info.h"
#include "kit/session/node_activity.h"
#include "kit/session/run_command.h"
#include "kit/session/startup.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/hostfs.h"
#include "support/test_env.h"
#include "tools/node_files.h"

namespace {

// Milliseconds since midnight, the form in which the manual clock is set: 8:01 is 481 minutes, or
// 28,860,000.
uint64_t At(int hour, int minute) {
  return (static_cast<uint64_t>(hour) * 60 + static_cast<uint64_t>(minute)) * 60 * 1000;
}

// The hours are seven entries of 6 bytes, a length byte and five characters such as 08:00, with
// day 0 as Sunday. Day 2 therefore starts 12 bytes into each table.
void SetHours(int day, const std::string& start, const std::string& end) {
  SetRecString(ThisHost().hostConfig, kHostConfigSize, hostconfig::kPageStart + 6 * static_cast<size_t>(day), 5, start);
  SetRecString(ThisHost().hostConfig, kHostConfigSize, hostconfig::kPageEnd + 6 * static_cast<size_t>(day), 5, end);
}

void SetEveryDay(const std::string& start, const std::string& end) {
  for (int day = 0; day < 7; ++day) SetHours(day, start, end);
}

std::string PageStatFile() { return ThisHost().info.SystemDir + "PAGESTAT.RA"; }

TEST(ActivityFile, NameDirectoryAndText) {
  TestEnv env = StartTestSession();
  // Without this flag the host counts as single-line and no activity file is written at all.
  ThisHost().hostConfig[hostconfig::kMultiLine] = 1;
  const std::string nodes = env.dir + "nodes/";
  struct Case {
    std::string nodeDir;
    uint8_t node;
    std::string file;
  };
  // An empty node directory falls back to the system directory, and the node number becomes the
  // extension without leading zeros.
  const Case cases[] = {
      {"", 12, ThisHost().info.SystemDir + "UserDoes.12"},
      {nodes, 3, nodes + "UserDoes.3"},
      {"  " + env.dir + "nodes  ", 7, nodes + "UserDoes.7"},  // trimmed, a separator added
  };
  mkdir(nodes.c_str(), 0755);
  for (const Case& c : cases) {
    SetRecString(ThisHost().hostConfig, kHostConfigSize, hostconfig::kNodeDir, 60, c.nodeDir);
    ThisHost().info.NodeNumber = c.node;
    // 80 characters are cut to 70 before the line end is added.
    DoorSetActivity(std::string(80, 'x'));
    EXPECT_EQ(ReadFile(HostNativePath(c.file)), std::string(70, 'x') + "\r\n") << c.file;
    DoorSetActivity("Reading the wall");
    // The shorter text must replace the file as a whole; nothing of the 70 characters may remain
    // behind it.
    EXPECT_EQ(ReadFile(HostNativePath(c.file)), "Reading the wall\r\n") << c.file;
    DoorClearActivity();
    EXPECT_FALSE(HostExists(c.file)) << c.file;
  }
}

// The node-file directory is shared; a link someone planted at the name is
// replaced by the file, and what it pointed to stays as it was.
TEST(ActivityFile, ALinkPlantedAtTheNameIsNotWrittenThrough) {
  TestEnv env = StartTestSession();
  ThisHost().hostConfig[hostconfig::kMultiLine] = 1;
  ThisHost().info.NodeNumber = 5;
  const std::string file = HostNativePath(ThisHost().info.SystemDir) + "UserDoes.5";
  WriteFile(env.dir + "victim", "precious");
  ASSERT_EQ(symlink((env.dir + "victim").c_str(), file.c_str()), 0);
  DoorSetActivity("Reading the wall");
  EXPECT_EQ(ReadFile(env.dir + "victim"), "precious");
  struct stat st {};
  // lstat looks at the name itself. stat would follow a link and report a regular file even if the
  // link were still there.
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(file), "Reading the wall\r\n");
}

TEST(ActivityFile, ASingleLineHostWritesNoneButStillClears) {
  StartTestSession();
  ThisHost().hostConfig[hostconfig::kMultiLine] = 0;
  ThisHost().info.NodeNumber = 4;
  const std::string file = ThisHost().info.SystemDir + "UserDoes.4";
  DoorSetActivity("nobody reads this");
  EXPECT_FALSE(HostExists(file));
  // Clearing does not depend on the multi-line flag, so a file left from an earlier run goes away
  // although this host writes none.
  WriteFile(HostNativePath(file), "left by an earlier run\r\n");
  DoorClearActivity();
  EXPECT_FALSE(HostExists(file));
  DoorClearActivity();  // nothing there: no complaint
}

TEST(PageStatus, ReadFromTheFirstLine) {
  StartTestSession();
  struct Case {
    const char* content;
    uint8_t status;
  };
  // The first line is read as a number and its low 8 bits are kept: 258 gives 2 and -1 gives 255.
  // Blanks in front and a sign are allowed, and Ctrl-Z ends the text. A first line that is empty,
  // has other characters or is too large a number gives 1.
  const Case cases[] = {
      {"1\r\n", 1},
      {"2\r\n", 2},
      {"3", 3},
      {"  3\r\n", 3},
      {"+2\r\n", 2},
      {"-1\r\n", 255},
      {"258\r\n", 2},
      {"0\r\n", 0},
      {"x\r\n", 1},
      {"", 1},
      {"\r\n3\r\n", 1},
      {"2\r\n3\r\n", 2},
      {"2\x1A"
       "3",
       2},
      {"3x\r\n", 1},
      {"99999999999\r\n", 1},
  };
  for (const Case& c : cases) {
    WriteFile(HostNativePath(PageStatFile()), c.content);
    EXPECT_EQ(DoorPageStatus(), c.status) << c.content;
  }
  HostDelete(PageStatFile());
  // A missing file counts as status 1 as well.
  EXPECT_EQ(DoorPageStatus(), 1);
}

TEST(PageStatus, WrittenAsOneLine) {
  StartTestSession();
  // An existing file in another case is replaced, not joined by a second one.
  const std::string lower = HostNativePath(ThisHost().info.SystemDir) + "pagestat.ra";
  // The old content has two lines so that a write which replaced only the first would show.
  WriteFile(lower, "3\r\nold second line\r\n");
  DoorSetPageStatus(2);
  EXPECT_EQ(ReadFile(lower), "2\r\n");
  EXPECT_EQ(DoorPageStatus(), 2);
  DoorSetPageStatus(255);
  EXPECT_EQ(ReadFile(lower), "255\r\n");
}

TEST(SysopAvailable, TheStatusOverridesTheHours) {
  StartTestSession();
  SetEveryDay("08:00", "22:00");
  struct Case {
    const char* status;
    int hour, minute;
    bool available;
  };
  // Status 3 means available and 2 means not, whatever the time. Other values, and text that is no
  // number, leave it to the hours: noon lies within 08:00 to 22:00, three in the morning outside.
  const Case cases[] = {
      {"3", 3, 0, true},  {"3", 12, 0, true}, {"2", 12, 0, false}, {"2", 3, 0, false}, {"1", 12, 0, true},
      {"1", 3, 0, false}, {"7", 12, 0, true}, {"7", 3, 0, false},  {"0", 12, 0, true}, {"junk", 3, 0, false},
  };
  for (const Case& c : cases) {
    WriteFile(HostNativePath(PageStatFile()), std::string(c.status) + "\r\n");
    ClockUseManual(At(c.hour, c.minute));
    EXPECT_EQ(DoorSysopAvailable(), c.available) << c.status << " at " << c.hour << ":" << c.minute;
  }
  // Read again every time: a change on another node counts at once.
  ClockUseManual(At(12, 0));
  DoorSetPageStatus(2);
  EXPECT_FALSE(DoorSysopAvailable());
  DoorSetPageStatus(1);
  EXPECT_TRUE(DoorSysopAvailable());
}

TEST(SysopAvailable, PagingHours) {
  StartTestSession();
  // With no status file the status is 1, so the hours alone decide in this test.
  HostDelete(PageStatFile());
  struct Case {
    const char* start;
    const char* end;
    int hour, minute;
    bool available;
  };
  // Both ends are exclusive: 8:00 is closed and 8:01 open. When the start is later than the end
  // the period runs past midnight, so 22:00 to 06:00 is open at 23:30 and 5:59 but not at noon.
  // Equal times leave out just that minute, while empty ones are open all day, 0:00 included.
  const Case cases[] = {
      {"08:00", "22:00", 8, 0, false},
      {"08:00", "22:00", 22, 0, false},
      {"08:00", "22:00", 8, 1, true},
      {"08:00", "22:00", 21, 59, true},
      {"08:00", "22:00", 7, 59, false},
      {"08:00", "22:00", 23, 0, false},
      {"22:00", "06:00", 23, 30, true},
      {"22:00", "06:00", 5, 59, true},
      {"22:00", "06:00", 12, 0, false},
      {"22:00", "06:00", 22, 0, false},
      {"22:00", "06:00", 6, 0, false},
      {"22:00", "06:00", 0, 0, true},
      {"", "", 0, 0, true},
      {"", "", 12, 34, true},
      {"", "", 23, 59, true},
      {"12:00", "12:00", 12, 0, false},
      {"12:00", "12:00", 12, 1, true},
      {"12:00", "12:00", 11, 59, true},
  };
  for (const Case& c : cases) {
    SetEveryDay(c.start, c.end);
    ClockUseManual(At(c.hour, c.minute));
    EXPECT_EQ(DoorSysopAvailable(), c.available) << c.start << "-" << c.end << " at " << c.hour << ":" << c.minute;
  }
}

TEST(SysopAvailable, EachDayHasItsOwnHours) {
  StartTestSession();
  HostDelete(PageStatFile());
  // Day d is open from 0d:00 to 0d:30 only.
  for (int day = 0; day < 7; ++day) {
    // Days are single digits, so one 0 in front gives the two-digit hour.
    const std::string h = "0" + std::to_string(day);
    SetHours(day, h + ":00", h + ":30");
  }
  struct Case {
    int year, month, day;
    int weekday;  // 0 Sunday
  };
  // The dates include a step into a new year, a leap day and the day after the end of February in
  // 2000, a leap year, where a wrong weekday formula would show.
  const Case cases[] = {
      {2026, 12, 20, 0}, {2026, 12, 21, 1}, {2026, 12, 22, 2}, {2026, 12, 23, 3}, {2026, 12, 24, 4},
      {2026, 12, 25, 5}, {2026, 12, 26, 6}, {2027, 1, 3, 0},   {2024, 2, 29, 4},  {2000, 3, 1, 3},
  };
  for (const Case& c : cases)
    for (int hour = 0; hour < 7; ++hour) {
      // At a quarter past, each hour falls inside the period of exactly one day. On Friday, 25
      // December 2026, only 5:15 may be open; an answer at another hour would mean another day's
      // entry was used.
      ClockUseManual(At(hour, 15), c.year, c.month, c.day);
      EXPECT_EQ(DoorSysopAvailable(), hour == c.weekday)
          << c.year << "-" << c.month << "-" << c.day << " at " << hour << ":15";
    }
}

// A session on a host whose USERON.BBS lists another caller before ours, with
// bytes of our record that only the host knows the meaning of.
class WhoIsOn : public ::testing::Test {
 protected:
  TestEnv env;
  std::string userOn;    // native path
  std::string original;  // the file as the host left it
  // Builds the host directory, then runs the start-up on it. It is not SetUp because each test
  // chooses whether our caller is listed, and it returns void because the fatal ASSERT checks
  // require that.
  void Start(bool listed) {
    env = ResetTestPlatform();
    const std::string host = env.dir + "host/";
    nodefiles::Settings s;
    std::string error;
    // A single-line host keeps USERON.BBS in its system directory, here the node directory itself,
    // which is where the file is read below.
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{{"multiline", "0"},
                                                                               {"log", env.dir + "VESK.LOG"},
                                                                               {"other", "Someone Else@2"},
                                                                               {"listed", listed ? "1" : "0"},
                                                                               {"name", "Ada Lovelace"},
                                                                               {"handle", "Ada"},
                                                                               {"location", "London"},
                                                                               {"node", "3"}})
      ASSERT_TRUE(nodefiles::Set(s, k, v, error)) << error;
    ASSERT_TRUE(nodefiles::WriteNode(host, s, error)) << error;
    userOn = host + "USERON.BBS";
    original = ReadFile(userOn);
    // Our record is the second, hence the kUserOnSize in front of each offset. The marks replace
    // as many bytes as they take, so the record layout stays the same, and they must be in the
    // file before start-up reads it.
    if (listed) {
      original.replace(kUserOnSize + 101, 1, "\x04");
      original.replace(kUserOnSize + 150, 4, "MARK");
    }
    WriteFile(userOn, original);
    // Has to be set before DoorInit, which looks for the host while starting up.
    setenv("RA", host.c_str(), 1);
    DoorInit();
    ConsoleReset();
  }
};

TEST_F(WhoIsOn, OurRecordIsWrittenWithTheFieldsFromTheExitRecord) {
  Start(true);
  ASSERT_TRUE(ThisHost().info.UserOnFound);
  EXPECT_EQ(ThisHost().info.UserOnRecord, 1);
  EXPECT_EQ(ThisHost().info.NodeNumber, 3);
  // Someone changes bytes of our record on disk meanwhile; they go back as
  // they were read at start-up.
  std::string changed = original;
  changed.replace(kUserOnSize + 150, 4, "DISK");
  WriteFile(userOn, changed);
  // These change the exit record in memory only; DoorWriteUserOn has to carry them over into the
  // caller list.
  SetRecString(ThisHost().exitInfo, kExitInfoSize, exitinfo::kHandle, 35, "Countess of Lovelace");
  SetRecString(ThisHost().exitInfo, kExitInfoSize, exitinfo::kLocation, 25, "Ockham Park, Surrey");
  DoorWriteUserOn();

  std::string expected = original;
  // A length byte of 20 and the 20 characters make the 21 bytes replaced. The literal is split
  // because the C after \x14 is itself a hex digit and would be read as part of the escape.
  expected.replace(kUserOnSize + 36, 21,
                   "\x14"
                   "Countess of Lovelace");
  expected.replace(kUserOnSize + 75, 20,
                   "\x13"
                   "Ockham Park, Surrey");
  // Comparing the whole file also shows that the other caller's record is untouched and that MARK
  // is back in place of DISK.
  EXPECT_EQ(ReadFile(userOn), expected);
}

TEST_F(WhoIsOn, NotListedWritesNothing) {
  Start(false);
  ASSERT_FALSE(ThisHost().info.UserOnFound);
  DoorWriteUserOn();
  EXPECT_EQ(ReadFile(userOn), original);
}

TEST_F(WhoIsOn, AMissingFileIsNotCreated) {
  Start(true);
  // Deleted after start-up, so our record was found and only the file is gone when the write
  // comes.
  HostDelete(userOn);
  DoorWriteUserOn();
  EXPECT_FALSE(HostExists(userOn));
}

}  // namespace
