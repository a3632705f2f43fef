/*
 * Checks the way in: messages that other boards left in the echo area become entries on this wall.
 * The fixture sets up a board at 2:250/1 with an empty wall, Put files messages under chosen
 * numbers, DoImport runs the import and collects its output, and Entry reads the result. State
 * passes from one run to the next through the wall file and the import mark, so several tests
 * import twice and compare. The last two tests need no fixture: they check the mark's text form
 * and the conversion of a single message to a wall entry.
 */
#include "door/echo_import.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "door/echo_area.h"
#include "support/test_env.h"

namespace {

// Makes the settings of a linked board at 2:250/node for writing test messages. Board(1, "BBSA")
// has the same address and tag as the fixture's own settings, so its messages count as this
// board's own.
EchoSettingsRec Board(uint16_t node, const char* tag) {
  EchoSettingsRec s;
  s.linked = true;
  s.address = FtnAddress{2, 250, node, 0};
  s.boardTag = tag;
  s.origin = "board";
  return s;
}

// A line written on board B, 2:250/2, with the given serial.
std::string FromB(const std::string& author, const std::string& coded, uint32_t serial) {
  return FormatEchoMessage(author + " \xE8 ", coded, Board(2, "BBSB"), serial, 0);
}

struct ImportRun {
  int code;
  std::string out, err;
  ImportCountsRec counts;
};

class Import : public ::testing::Test {
 protected:
  TestEnv env;
  std::string area;
  void SetUp() override {
    env = ResetTestPlatform();
    area = MakeScratchDir();
    WriteFile(env.dir + "QUIPWALL.FTN", "Area " + area + "\r\nAddress 2:250/1\r\nTag BBSA\r\nOrigin The A board\r\n");
    CreateWallIfMissing();
  }
  void Put(uint32_t n, const std::string& bytes) { WriteFile(area + std::to_string(n) + ".msg", bytes); }
  // RunWallImport prints to FILE streams, so temporary files catch its output. They are rewound
  // before reading because the position is at the end after writing, and fclose also deletes them.
  ImportRun DoImport() {
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    ImportRun r{};
    r.code = RunWallImport(out, err, &r.counts);
    for (auto [f, s] : {std::pair{out, &r.out}, std::pair{err, &r.err}}) {
      rewind(f);
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) s->append(buf, n);
      fclose(f);
    }
    return r;
  }
  // Loads the wall again on each call, so a test sees what the last import saved. Valid indexes
  // are 1 to 11, with 11 the newest.
  WallEntry Entry(int i) {
    LoadWall();
    return WallStore.entries[i];
  }
};

TEST_F(Import, ForeignLinesJoinTheWallInTheOrderFiled) {
  Put(2, FromB("Bea", "/o/n/e", 0x10));
  Put(3, FromB("Cy", "/t/w/o", 0x11));
  ImportRun r = DoImport();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.counts.added, 2);
  // The sender's board tag is put between the name and the \xE8 ending, so "Bea \xE8 " from BBSB
  // shows as "Bea@BBSB \xE8 ".
  EXPECT_EQ(Entry(10).author, "Bea@BBSB \xE8 ");
  EXPECT_EQ(Entry(10).line, "/o/n/e");
  EXPECT_EQ(Entry(11).author, "Cy@BBSB \xE8 ");
  EXPECT_EQ(Entry(9).author, " ");  // the older entries moved up, the empty ones first
  EXPECT_NE(r.out.find("2 new lines"), std::string::npos) << r.out;
  // The wall is still 22 lines.
  EXPECT_EQ(CountLines(ReadFile(env.dir + "QUIPWALL.DAT")), 22);
}

TEST_F(Import, AMissingWallIsMadeEvenWithNothingToAdd) {
  std::remove((env.dir + "QUIPWALL.DAT").c_str());
  EXPECT_EQ(DoImport().code, 0);
  std::string empty;
  // An empty entry is two lines, a blank author and a lone "(", so eleven of them make the 22
  // lines of the file.
  for (int i = 0; i < 11; ++i) empty += " \r\n(\r\n";
  EXPECT_EQ(ReadFile(env.dir + "QUIPWALL.DAT"), empty);
}

TEST_F(Import, RunningAgainAddsNothingAndOnlyNewMessagesArrive) {
  Put(2, FromB("Bea", "/o/n/e", 0x10));
  ASSERT_EQ(DoImport().counts.added, 1);
  const std::string wall = ReadFile(env.dir + "QUIPWALL.DAT");
  ImportRun again = DoImport();
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.counts.added, 0);
  // The file must be the same byte for byte: a second shift of the entries would show here even
  // with a count of 0.
  EXPECT_EQ(ReadFile(env.dir + "QUIPWALL.DAT"), wall);
  Put(3, FromB("Cy", "/t/w/o", 0x11));
  EXPECT_EQ(DoImport().counts.added, 1);
  EXPECT_EQ(Entry(10).author, "Bea@BBSB \xE8 ");
  EXPECT_EQ(Entry(11).author, "Cy@BBSB \xE8 ");
}

TEST_F(Import, OwnMessagesRepeatsAndDamageAreLeftOut) {
  Put(2, FormatEchoMessage("Me \xE8 ", "/m", Board(1, "BBSA"), 1, 0));  // this board's own
  Put(3, FromB("Bea", "/o/n/e", 0x10));
  Put(4, FromB("Bea", "/o/n/e", 0x10));                                  // the same MSGID again
  // 150 bytes is less than the 190-byte header of a stored message, so the text is never reached.
  Put(5, FromB("Bea", "/o/n/e", 0x10).substr(0, 150));                   // cut short
  Put(6, FromB("Eve", "/x/\x1b/[/2/J", 0x12));                           // an escape in the line
  Put(7, FromB("Cy", "/t/w/o", 0x11));
  // A block of zeros would count as damaged if it were read as a message. The damaged count of 2
  // below covers just 5.msg and 6.msg, so 1.msg was passed over.
  WriteFile(area + "1.msg", std::string(190, '\0'));                     // the tosser's own record
  ImportRun r = DoImport();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.counts.added, 2);
  EXPECT_EQ(r.counts.own, 1);
  EXPECT_EQ(r.counts.repeated, 1);
  EXPECT_EQ(r.counts.damaged, 2);
  EXPECT_NE(r.err.find(area + "5.msg: shorter than a message header"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(area + "6.msg: a control byte in the line"), std::string::npos) << r.err;
  EXPECT_EQ(Entry(10).author, "Bea@BBSB \xE8 ");
  EXPECT_EQ(Entry(11).author, "Cy@BBSB \xE8 ");
  // The damaged ones below the mark are not looked at again.
  EXPECT_EQ(DoImport().err, "");
}

TEST_F(Import, AMessageStillBeingWrittenIsTakenNextTime) {
  const std::string whole = FromB("Bea", "/o/n/e", 0x10);
  Put(2, whole.substr(0, whole.size() - 5));
  // No good message follows the damaged one, so the mark must not move past it. In the test
  // before, 7.msg was good and carried the mark over 5.msg and 6.msg.
  EXPECT_EQ(DoImport().counts.damaged, 1);
  Put(2, whole);
  EXPECT_EQ(DoImport().counts.added, 1);
  EXPECT_EQ(Entry(11).author, "Bea@BBSB \xE8 ");
}

TEST_F(Import, MoreThanAWallfulKeepsTheNewestEleven) {
  for (uint32_t i = 0; i < 30; ++i) Put(2 + i, FromB("n" + std::to_string(i), "/x", 100 + i));
  // The count covers every line taken in, not just those still showing. Of n0 to n29 the last
  // eleven remain, so entry 1 holds n19.
  EXPECT_EQ(DoImport().counts.added, 30);
  EXPECT_EQ(Entry(1).author, "n19@BBSB \xE8 ");
  EXPECT_EQ(Entry(11).author, "n29@BBSB \xE8 ");
}

// The tosser's maintenance renumbers an area from 2 after a purge: what was
// taken before is known by its MSGID, what is new still comes in, even where
// the new numbers reach past the old mark.
TEST_F(Import, ARenumberedAreaBringsNoRepeats) {
  for (uint32_t i = 0; i < 5; ++i) Put(2 + i, FromB("n" + std::to_string(i), "/x", 100 + i));
  EXPECT_EQ(DoImport().counts.added, 5);  // the mark is at 6.msg
  for (uint32_t i = 0; i < 5; ++i) std::remove((area + std::to_string(2 + i) + ".msg").c_str());
  Put(2, FromB("n3", "/x", 103));
  Put(3, FromB("n4", "/x", 104));
  // These land in 4.msg to 8.msg, so 6.msg now holds new2 instead of n4. Going by the old number
  // alone, a run would take just 7.msg and 8.msg and lose new0 to new2.
  for (uint32_t i = 0; i < 5; ++i) Put(4 + i, FromB("new" + std::to_string(i), "/y", 200 + i));
  ImportRun r = DoImport();
  EXPECT_EQ(r.counts.added, 5);
  // n3 and n4 came back under new numbers and are known by their serials 103 and 104.
  EXPECT_EQ(r.counts.repeated, 2);
  // Five new lines fill entries 7 to 11, which moves n4 from 11 up to 6.
  EXPECT_EQ(Entry(6).author, "n4@BBSB \xE8 ");
  EXPECT_EQ(Entry(7).author, "new0@BBSB \xE8 ");
  EXPECT_EQ(Entry(11).author, "new4@BBSB \xE8 ");
  // And the mark is sound again: the next run looks only past it.
  ImportRun again = DoImport();
  EXPECT_EQ(again.counts.added + again.counts.repeated, 0);
}

TEST_F(Import, NothingToImportFromIsAClearFailure) {
  struct Case {
    const char* name;
    std::string settings;  // empty: no settings file
    std::string mark;      // empty: no mark file
    std::string err;
  } cases[] = {
      {"no link", "", "", "the wall is not linked to an echo area (no QUIPWALL.FTN in "},
      {"a bad settings file", "Area /x\r\nTag\r\n", "", "QUIPWALL.FTN line 2: Tag has no value"},
      {"a missing area", "Area /nonexistent/quip\r\nAddress 2:250/1\r\nTag A\r\nOrigin o\r\n", "",
       "cannot read the area directory /nonexistent/quip/: No such file or directory"},
      {"a damaged mark", "", "High 3\r\n", "QUIPWALL.HWM line 1: not a QuipWall import mark"},
  };
  for (const Case& c : cases) {
    // Files from the case before are removed first, since an empty field in the table means that
    // the file must not exist.
    std::remove((env.dir + "QUIPWALL.FTN").c_str());
    std::remove((env.dir + "QUIPWALL.HWM").c_str());
    if (!c.settings.empty()) WriteFile(env.dir + "QUIPWALL.FTN", c.settings);
    // The mark is damaged here, not the link, so this case needs working settings for the import
    // to get as far as reading the mark.
    if (c.name == std::string("a damaged mark"))
      WriteFile(env.dir + "QUIPWALL.FTN", "Area " + area + "\r\nAddress 2:250/1\r\nTag A\r\nOrigin o\r\n");
    if (!c.mark.empty()) WriteFile(env.dir + "QUIPWALL.HWM", c.mark);
    // With a good message waiting in the area, an unchanged wall shows that the failed run stopped
    // before adding lines.
    Put(2, FromB("Bea", "/o", 1));
    const std::string wall = ReadFile(env.dir + "QUIPWALL.DAT");
    ImportRun r = DoImport();
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(ReadFile(env.dir + "QUIPWALL.DAT"), wall) << c.name;
  }
}

TEST(ImportMark, ReadsBackWhatItWrites) {
  ImportMarkRec m;
  m.high = 41;
  m.highMsgid = "2:250/3 0000abcd";
  m.seen = {"2:250/2 00000010", "2:250/3 0000abcd"};
  ImportMarkRec back;
  std::string error;
  ASSERT_TRUE(ParseImportMark(FormatImportMark(m), back, error)) << error;
  EXPECT_EQ(back.high, 41u);
  EXPECT_EQ(back.highMsgid, "2:250/3 0000abcd");
  EXPECT_EQ(back.seen, m.seen);
  EXPECT_FALSE(ParseImportMark(FormatImportMark(m) + "High x\r\n", back, error));
  // The mark takes four lines, a heading, one High and two Seen, so the added line is the fifth.
  // An unknown line makes the whole mark invalid and is not skipped.
  EXPECT_EQ(error, "line 5: neither a High nor a Seen line");
}

TEST(ForeignLine, IsCheckedAsTypedTextAndGivenTheRoomATypedLineHas) {
  std::string longLine;
  for (int i = 0; i < 100; ++i) longLine += "/x";
  // In a refused case shownAuthor and pairs are placeholders, as just ok and why are compared. The
  // name with a control byte is written as two literals because \x1b followed directly by "a"
  // would be read as one longer hex escape.
  struct Case {
    const char* name;
    std::string author, line, tag;
    bool ok;
    std::string shownAuthor;
    size_t pairs;  // pairs kept
    std::string why;
  } cases[] = {
      {"a short line stays whole", "Bea \xE8 ", "/h/i", "BBSB", true, "Bea@BBSB \xE8 ", 2, ""},
      // 7 + 11 bytes of author: columns 18-74 take 57 characters.
      {"a long line is cut to the room", "Bea \xE8 ", longLine, "BBSB", true, "Bea@BBSB \xE8 ", 57, ""},
      {"a long name is cut to 35", std::string(60, 'N') + " \xE8 ", "/x", "T", true,
       std::string(35, 'N') + "@T \xE8 ", 1, ""},
      {"no tag: the address stands for the board", "Bea \xE8 ", "/x", "", true, "Bea@2:250/2 \xE8 ", 1, ""},
      {"a tag with a blank: the address", "Bea \xE8 ", "/x", "A B", true, "Bea@2:250/2 \xE8 ", 1, ""},
      {"a lone colour byte at the end is dropped", "Bea \xE8 ", "/x/", "B", true, "Bea@B \xE8 ", 1, ""},
      {"colour 0 to 15 only", "Bea \xE8 ", "8x", "B", false, "", 0, "a colour byte out of range in the line"},
      {"a control byte in the line", "Bea \xE8 ", "/x/\x07", "B", false, "", 0, "a control byte in the line"},
      {"a control byte in the name", "B\x1b" "a \xE8 ", "/x", "B", false, "", 0, "a control byte in the author's name"},
      {"an empty line", "Bea \xE8 ", "(", "B", false, "", 0, "an empty line"},
  };
  for (const Case& c : cases) {
    EchoLineRec msg;
    msg.author = c.author;
    msg.line = c.line;
    msg.boardTag = c.tag;
    // This address stands in for the board when the tag is empty or has a blank in it, giving
    // "Bea@2:250/2".
    msg.from = FtnAddress{2, 250, 2, 0};
    WallEntry e;
    std::string why;
    EXPECT_EQ(ForeignWallEntry(msg, e, why), c.ok) << c.name;
    // An accepted line must leave why empty, so this check holds for both outcomes.
    EXPECT_EQ(why, c.why) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(e.author, c.shownAuthor) << c.name;
    // Cutting goes by whole pairs: 57 pairs keep the first 114 of the long line's 200 bytes, and
    // "/x/" keeps "/x" without the colour byte that has no character.
    EXPECT_EQ(e.line, c.line.substr(0, 2 * c.pairs)) << c.name;
  }
}

}  // namespace
