/*
 * Checks what leaves the board when a line is typed on the wall: a message in the echo area when
 * the link works, a log entry when the settings or the write fail. A typical test writes
 * QUIPWALL.FTN, calls StartEchoLink to take it up, types with Enter, and then compares the wall,
 * the area directory and the log. A failed export must not cost the user the line, so those tests
 * look at the newest wall entry too.
 */
#include "door/echo_export.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <set>

#include "door/echo_message.h"
#include "support/line_entry_session.h"

namespace {

class Export : public LineEntrySession {
 protected:
  std::string area = MakeScratchDir();
  void Link(const std::string& areaDir) {
    WriteFile(env.dir + "QUIPWALL.FTN", "Area " + areaDir + "\r\nAddress 2:250/1\r\nTag BBSA\r\nOrigin The A board\r\n");
    StartEchoLink();
  }
};

TEST_F(Export, ATypedLineBecomesAMessageInTheArea) {
  Link(area);
  // Taken before typing, as the lowest value the message's serial may have.
  const uint32_t before = static_cast<uint32_t>(time(nullptr));
  Enter("hello\r");
  LoadWall();
  // The wall has entries 1 to 11 with the newest last, so the line just typed is in 11.
  const WallEntry stored = WallStore.entries[11];
  EXPECT_EQ(stored.author, "Bob \xE8 ");
  ASSERT_EQ(DirectoryNames(area), std::set<std::string>{"2.msg"});
  EchoLineRec msg;
  std::string why;
  ASSERT_TRUE(ParseEchoMessage(ReadFile(area + "2.msg"), msg, why)) << why;
  // The wall's bytes travel as they are, colours included.
  EXPECT_EQ(msg.author, stored.author);
  EXPECT_EQ(msg.line, stored.line);
  EXPECT_EQ(msg.boardTag, "BBSA");
  EXPECT_EQ(msg.from, (FtnAddress{2, 250, 1, 0}));
  EXPECT_EQ(msg.attr, msgattr::kLocal);
  // "2:250/1 " is eight characters long, so substr(8) leaves the serial, which is written in hex.
  EXPECT_GE(std::stoul(msg.msgid.substr(8), nullptr, 16), before);
  // The censor text goes out in place of an advert, as on the wall.
  Enter("call 5551234\r");
  ASSERT_TRUE(ParseEchoMessage(ReadFile(area + "3.msg"), msg, why)) << why;
  // A coded line spends two bytes on a character, a colour byte and then the character itself,
  // hence twice the censor text's length.
  EXPECT_EQ(msg.line.size(), 2 * DoorConfig.CensorString.size());
  EXPECT_EQ(msg.line.find("555"), std::string::npos);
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
  EXPECT_EQ(WallStore.entries[11].author, "Bob \xE8 ");
  EXPECT_NE(Log().find("QuipWall echo export failed, the line stays on this wall: cannot read the area directory " +
                       area + "gone/"),
            std::string::npos)
      << Log();
}

// The area on a real full disk: a small tmpfs with no room left.
TEST_F(Export, AFullDiskIsLoggedAndTheLineStays) {
  const std::string disk = area + "disk/";
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  // Mounting needs privileges that an ordinary test run may lack, so the test is skipped then
  // instead of failing.
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  Link(disk);
  {
    std::FILE* f = std::fopen((disk + "filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string block(512, 'x');
    // Flushing after every block makes the full disk show up inside the loop, which ends at the
    // first write that fails.
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }
  Enter("hello\r");
  EXPECT_EQ(Newest().author, "Bob \xE8 ");
  EXPECT_NE(Log().find("QuipWall echo export failed, the line stays on this wall: cannot write " + disk),
            std::string::npos)
      << Log();
  EXPECT_NE(Log().find("No space left on device"), std::string::npos) << Log();
  EXPECT_EQ(DirectoryNames(disk), std::set<std::string>{"filler"});  // no half message, no temporary file
  // MNT_DETACH takes the mount out of the tree at once, even if something still holds it open.
  umount2(disk.c_str(), MNT_DETACH);
}

TEST_F(Export, ABadSettingsFileIsLoggedAndNothingIsSent) {
  // 2:250 has no node number, so the second line is refused. The area itself is good, so its
  // staying empty shows that the link is off.
  WriteFile(env.dir + "QUIPWALL.FTN", "Area " + area + "\r\nAddress 2:250\r\n");
  StartEchoLink();
  Enter("hello\r");
  EXPECT_NE(Log().find("QuipWall echo link off: "), std::string::npos) << Log();
  EXPECT_NE(Log().find("QUIPWALL.FTN line 2: Address"), std::string::npos) << Log();
  EXPECT_TRUE(DirectoryNames(area).empty());
}

TEST_F(Export, WithoutASettingsFileNothingChanges) {
  StartEchoLink();
  // The names are taken before typing, so a file that the export made for this line would show up
  // as a difference.
  std::set<std::string> home = DirectoryNames(env.dir);
  home.insert("VESK.LOG");  // the line entry's log line
  Enter("hello\r");
  LoadWall();
  EXPECT_EQ(WallStore.entries[11].author, "Bob \xE8 ");
  EXPECT_EQ(DirectoryNames(env.dir), home);  // no serial file, no mark, nothing new
  EXPECT_EQ(Log().find("echo"), std::string::npos);
}

}  // namespace
