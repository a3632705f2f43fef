#include "door/echo_export.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <set>
#include <vector>

#include "door/echo_area.h"
#include "door/echo_import.h"
#include "door/echo_message.h"
#include "support/line_entry_session.h"

namespace {

class Export : public LineEntrySession {
 protected:
  std::string area = MakeScratchDir();
  void Link(const std::string& areaDir, const std::string& more = "") {
    WriteFile(env.dir + "QUIPWALL.FTN",
              "Area " + areaDir + "\r\nAddress 2:250/1\r\nTag BBSA\r\nOrigin The A board\r\n" + more);
    StartEchoLink(door.echo);
  }
  // A door that types the line in a child process and dies at the named
  // step; its exit code.
  int TypeAndDieAt(const char* step, const std::string& text) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("QUIP_TEST_CRASH_AT", step, 1);
      Enter(text + "\r");
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // How many wall entries and how many messages in dir carry the text.
  int OnTheWall(const std::string& text) {
    LoadWall();
    int n = 0;
    for (int i = 1; i <= kWallEntries; ++i) {
      std::string plain;
      for (size_t k = 1; k < WallStore.entries[i - 1].line.size(); k += 2) plain += WallStore.entries[i - 1].line[k];
      n += plain == text;
    }
    return n;
  }
  int InTheArea(const std::string& dir, const std::string& text) {
    int n = 0;
    std::vector<AreaMessage> messages;
    std::string error;
    if (!ListAreaMessages(dir, messages, error)) return -1;
    for (const AreaMessage& m : messages) {
      const std::string& name = m.name;
      EchoLine msg;
      std::string why, plain;
      if (!ParseEchoMessage(ReadFile(dir + name), msg, why)) continue;
      for (size_t k = 1; k < msg.line.size(); k += 2) plain += msg.line[k];
      n += plain == text;
    }
    return n;
  }
};

TEST_F(Export, ATypedLineBecomesAMessageInTheArea) {
  Link(area);
  const uint32_t before = static_cast<uint32_t>(time(nullptr));
  Enter("hello\r");
  LoadWall();
  const WallEntry stored = WallStore.entries[10];
  EXPECT_EQ(stored.author, "Bob \xE8 ");
  ASSERT_EQ(DirectoryNames(area), std::set<std::string>{"2.msg"});
  EchoLine msg;
  std::string why;
  ASSERT_TRUE(ParseEchoMessage(ReadFile(area + "2.msg"), msg, why)) << why;
  // The wall's bytes travel as they are, colours included.
  EXPECT_EQ(msg.author, stored.author);
  EXPECT_EQ(msg.line, stored.line);
  EXPECT_EQ(msg.boardTag, "BBSA");
  EXPECT_EQ(msg.from, (FtnAddress{2, 250, 1, 0}));
  EXPECT_EQ(msg.attr, msgattr::kLocal);
  EXPECT_GE(std::stoul(msg.msgid.substr(8), nullptr, 16), before);
  // The censor text goes out in place of an advert, as on the wall.
  Enter("call 5551234\r");
  ASSERT_TRUE(ParseEchoMessage(ReadFile(area + "3.msg"), msg, why)) << why;
  EXPECT_EQ(msg.line.size(), 2 * door.config.CensorString.size());
  EXPECT_EQ(msg.line.find("555"), std::string::npos);
}

// The one-liners in the area's messages of that convention, in order.
std::vector<std::string> OnelinersIn(const std::string& dir) {
  std::vector<std::string> lines;
  std::vector<AreaMessage> messages;
  std::string error;
  ListAreaMessages(dir, messages, error);
  for (const AreaMessage& m : messages) {
    EchoLine msg;
    std::string why;
    if (ParseEchoMessage(ReadFile(dir + m.name), msg, why) && msg.kind == EchoKind::Oneliner)
      lines.insert(lines.end(), msg.oneliners.begin(), msg.oneliners.end());
  }
  return lines;
}

TEST_F(Export, AsAOnelinerATypedLineGoesOutOnceInThatConvention) {
  Link(area, "Format ibol\r\nBoard The A Board\r\n");
  Enter("hello\r");
  EchoLine msg;
  std::string why;
  ASSERT_TRUE(ParseEchoMessage(ReadFile(area + "2.msg"), msg, why)) << why;
  EXPECT_EQ(msg.kind, EchoKind::Oneliner);
  EXPECT_EQ(msg.author, "Bob");
  EXPECT_EQ(msg.source, "The A Board");
  EXPECT_EQ(msg.from, (FtnAddress{2, 250, 1, 0}));
  // The censor text goes out in place of an advert.
  Enter("call 5551234\r");
  // Killed once the message was out but before its record was cleared: the
  // next door finds it in the area by its MSGID and sends it no more.
  ASSERT_EQ(TypeAndDieAt("after-message", "once"), 9);
  SettleUnfinishedWallChanges();
  EXPECT_EQ(OnelinersIn(area), (std::vector<std::string>{"hello", door.config.CensorString, "once"}));
}

// The door killed at each step of a typed line's way to the area, then the
// next run: a door starting, an import, or the next line typed. The line
// stands on the wall and in the area once each, or, killed before the wall
// changed, in neither; nothing is left pending.
TEST_F(Export, KilledAtAnyStepALineReachesTheAreaOnceWithTheWall) {
  enum Next { DoorStart, Import, NextLine };
  struct Case {
    const char* step;
    Next next;
    int copies;  // on the wall and in the area
  } cases[] = {
      {"before-wall", DoorStart, 0},   {"after-wall", DoorStart, 1},   {"in-message", DoorStart, 1},
      {"after-message", DoorStart, 1}, {"after-wall", Import, 1},      {"after-message", Import, 1},
      {"after-wall", NextLine, 1},     {"after-message", NextLine, 1},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string dir = MakeScratchDir(), text = "line " + std::to_string(++i);
    const std::string name = std::string(c.step) + " #" + std::to_string(i);
    Link(dir);
    ASSERT_EQ(TypeAndDieAt(c.step, text), 9) << name;
    FILE* devnull = std::fopen("/dev/null", "w");
    switch (c.next) {
      case DoorStart: SettleUnfinishedWallChanges(); break;
      case Import: EXPECT_EQ(RunWallImport(devnull, devnull), 0) << name; break;
      case NextLine:
        Enter(text + " next\r");
        EXPECT_EQ(OnTheWall(text + " next"), 1) << name;
        EXPECT_EQ(InTheArea(dir, text + " next"), 1) << name;
        break;
    }
    // And any run after that changes nothing.
    SettleUnfinishedWallChanges();
    EXPECT_EQ(RunWallImport(devnull, devnull), 0) << name;
    std::fclose(devnull);
    EXPECT_EQ(OnTheWall(text), c.copies) << name;
    EXPECT_EQ(InTheArea(dir, text), c.copies) << name;
    EXPECT_FALSE(DirectoryNames(env.dir).count("QUIPWALL.EXP")) << name;
  }
  EXPECT_EQ(Log().find("echo export failed"), std::string::npos) << Log();
}

// A writer killed between its temporary file and the message's number
// leaves the file; once ten minutes old it is gone, a newer one (a writer
// still at work) stays.
TEST_F(Export, TemporaryFilesOfDeadWritersGoAfterTenMinutes) {
  Link(area);
  ASSERT_EQ(TypeAndDieAt("in-message", "cut"), 9);
  SettleUnfinishedWallChanges();
  std::string dead;
  for (const std::string& name : DirectoryNames(area))
    if (name.rfind(".quipwall-", 0) == 0) dead = name;
  ASSERT_NE(dead, "") << "the killed writer's file";
  const timeval elevenMinutesAgo[2] = {{time(nullptr) - 660, 0}, {time(nullptr) - 660, 0}};
  ASSERT_EQ(utimes((area + dead).c_str(), elevenMinutesAgo), 0);
  WriteFile(area + ".quipwall-AbC123", "a writer at work");
  Enter("more\r");
  EXPECT_EQ(DirectoryNames(area), (std::set<std::string>{"2.msg", "3.msg", ".quipwall-AbC123"}));
}

TEST_F(Export, SerialsOnlyGoUp) {
  Link(area);
  uint32_t last = 0;
  // Many of these calls fall within the same second, so a serial made from the clock alone would
  // repeat.
  for (int i = 0; i < 50; ++i) {
    uint32_t s = NextMsgidSerial();
    EXPECT_GT(s, last);
    last = s;
  }
  // A serial file from the future (a clock set back) is still counted on from.
  WriteFile(env.dir + "QUIPWALL.MID", "fffffff0\r\n");
  EXPECT_EQ(NextMsgidSerial(), 0xfffffff1u);
}

TEST_F(Export, AMissingAreaIsLoggedAndTheLineStays) {
  Link(area + "gone/");
  Enter("hello\r");
  LoadWall();
  EXPECT_EQ(WallStore.entries[10].author, "Bob \xE8 ");
  EXPECT_NE(Log().find("QuipWall echo export failed, the line stays on this wall: cannot read the area directory " +
                       area + "gone/"),
            std::string::npos)
      << Log();
}

// The area on a real full disk: a small tmpfs with no room left.
TEST_F(Export, AFullDiskIsLoggedAndTheLineStays) {
  const std::string disk = area + "disk/";
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  Link(disk);
  {
    std::FILE* f = std::fopen((disk + "filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string block(512, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {}
    std::fclose(f);
  }
  Enter("hello\r");
  EXPECT_EQ(Newest().author, "Bob \xE8 ");
  EXPECT_NE(Log().find("QuipWall echo export failed, the line stays on this wall: cannot write " + disk),
            std::string::npos)
      << Log();
  EXPECT_NE(Log().find("No space left on device"), std::string::npos) << Log();
  EXPECT_EQ(DirectoryNames(disk), std::set<std::string>{"filler"});  // no half message, no temporary file
  umount2(disk.c_str(), MNT_DETACH);
}

TEST_F(Export, ABadSettingsFileIsLoggedAndNothingIsSent) {
  WriteFile(env.dir + "QUIPWALL.FTN", "Area " + area + "\r\nAddress 2:250\r\n");
  StartEchoLink(door.echo);
  Enter("hello\r");
  EXPECT_NE(Log().find("QuipWall echo link off: "), std::string::npos) << Log();
  EXPECT_NE(Log().find("QUIPWALL.FTN line 2: Address"), std::string::npos) << Log();
  EXPECT_TRUE(DirectoryNames(area).empty());
}

TEST_F(Export, WithoutASettingsFileNothingChanges) {
  StartEchoLink(door.echo);
  std::set<std::string> home = DirectoryNames(env.dir);
  home.insert("VESK.LOG");  // the line entry's log line
  Enter("hello\r");
  LoadWall();
  EXPECT_EQ(WallStore.entries[10].author, "Bob \xE8 ");
  EXPECT_EQ(DirectoryNames(env.dir), home);  // no serial file, no mark, nothing new
  EXPECT_EQ(Log().find("echo"), std::string::npos);
}

}  // namespace
