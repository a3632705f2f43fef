/*
 * Files echo messages as N.msg in a scratch area directory, imports them, and checks what reaches
 * the eleven-entry wall in QUIPWALL.DAT. FromB and Oneliner build message bytes, Put files them,
 * DoImport runs RunWallImport in this process, and Entry reads the wall back. QUIPWALL.FTN holds
 * the link's settings and QUIPWALL.HWM the mark of what was already taken, so state carries over
 * from one import to the next within a test. Tests about crashes, FIFOs and several imports at
 * once run the real command as a child process instead. The plain TEST cases check the cleaning,
 * cutting and mark parsing on their own, without a wall or an area.
 */
#include "door/echo_import.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "door/echo_area.h"
#include "door/echo_export.h"
#include "door/echo_oneliner.h"
#include "door/echo_pending.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace {

// Settings just for formatting a message as if board 2:250/node had sent it; no area directory is
// set here.
EchoSettings Board(uint16_t node, const char* tag) {
  EchoSettings s;
  s.linked = true;
  s.address = FtnAddress{2, 250, node, 0};
  s.boardTag = tag;
  s.origin = "board";
  return s;
}

// A line written on board B, 2:250/2, with the given serial.
std::string FromB(const std::string& author, const std::string& coded, uint32_t serial) {
  // The author gets the blank, \xE8, blank tail that stored names carry; the import puts the board
  // in front of that tail, so "Bea \xE8 " becomes "Bea@BBSB \xE8 ". The coded text is pairs of a
  // colour byte and a character: "/o/n/e" shows "one". A colour byte is '(' plus the colour, so
  // '/' is 7.
  return FormatEchoMessage(author + " \xE8 ", coded, Board(2, "BBSB"), serial, 0);
}

struct ImportRun {
  int code;
  std::string out, err;
  ImportCounts counts;
};

// This board is 2:250/1 with tag BBSA, and the tests' foreign lines mostly come from 2:250/2. File
// names are appended to env.dir and area with no separator, so both must end in a slash.
class Import : public ::testing::Test {
 protected:
  TestEnv env;
  std::string area;
  void SetUp() override {
    // This has to come first: the settings file and the wall below are made in the directory it
    // returns.
    env = ResetTestPlatform();
    area = MakeScratchDir();
    WriteFile(env.dir + "QUIPWALL.FTN", "Area " + area + "\r\nAddress 2:250/1\r\nTag BBSA\r\nOrigin The A board\r\n");
    CreateWallIfMissing();
  }
  // The number is written without leading zeros. Putting the same number again stands for a tosser
  // finishing or reusing that file.
  void Put(uint32_t n, const std::string& bytes) { WriteFile(area + std::to_string(n) + ".msg", bytes); }
  ImportRun DoImport() {
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    // Zeroed first, so the counts are defined even when the import fails before it counts
    // anything.
    ImportRun r{};
    r.code = RunWallImport(out, err, &r.counts);
    for (auto [f, s] : {std::pair{out, &r.out}, std::pair{err, &r.err}}) {
      // The import left the position at the end of what it wrote; without going back to the start,
      // the read would find nothing.
      rewind(f);
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) s->append(buf, n);
      fclose(f);
    }
    return r;
  }
  // Counts from 1, the oldest, to 11, the newest. The wall is loaded anew on each call, so changes
  // made by a child process are seen too.
  WallEntry Entry(int i) {
    LoadWall();
    return WallStore.entries[i - 1];
  }
};

TEST_F(Import, ForeignLinesJoinTheWallInTheOrderFiled) {
  Put(2, FromB("Bea", "/o/n/e", 0x10));
  Put(3, FromB("Cy", "/t/w/o", 0x11));
  ImportRun r = DoImport();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.counts.added, 2);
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
  // An empty entry is a blank author and a lone '(', a colour byte with no character behind it.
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
  // Compared byte for byte, so a run with nothing to add may not even reorder the wall.
  EXPECT_EQ(ReadFile(env.dir + "QUIPWALL.DAT"), wall);
  Put(3, FromB("Cy", "/t/w/o", 0x11));
  EXPECT_EQ(DoImport().counts.added, 1);
  EXPECT_EQ(Entry(10).author, "Bea@BBSB \xE8 ");
  EXPECT_EQ(Entry(11).author, "Cy@BBSB \xE8 ");
}

// The four counts below add up to the six files 2.msg to 7.msg (2 + 1 + 1 + 2), so 1.msg must fall
// under none of them.
TEST_F(Import, OwnMessagesRepeatsAndDamageAreLeftOut) {
  Put(2, FormatEchoMessage("Me \xE8 ", "/m", Board(1, "BBSA"), 1, 0));  // this board's own
  Put(3, FromB("Bea", "/o/n/e", 0x10));
  Put(4, FromB("Bea", "/o/n/e", 0x10));                 // the same MSGID again
  Put(5, FromB("Bea", "/o/n/e", 0x10).substr(0, 150));  // cut short
  // The escape sits where the second pair's character belongs, so the pairing is intact and only
  // the check on the character can refuse it.
  Put(6, FromB("Eve", "/x/\x1b/[/2/J", 0x12));          // an escape in the line
  Put(7, FromB("Cy", "/t/w/o", 0x11));
  WriteFile(area + "1.msg", std::string(190, '\0'));  // the tosser's own record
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
  // Five bytes off the end take the text's terminator with them, while the header and most of the
  // text are there.
  Put(2, whole.substr(0, whole.size() - 5));
  EXPECT_EQ(DoImport().counts.damaged, 1);
  // The same number is filed again, now whole. Had the first run moved the mark past 2.msg for
  // good, the line would be lost.
  Put(2, whole);
  EXPECT_EQ(DoImport().counts.added, 1);
  EXPECT_EQ(Entry(11).author, "Bea@BBSB \xE8 ");
}

// The tosser writes N.msg in place: a message cut short is waited for, and
// taken once it is whole, even when whole messages were filed after it
// meanwhile.
TEST_F(Import, AMessageCutShortIsTakenWhenWholeWhateverCameAfterIt) {
  const std::string whole = FromB("Bea", "/o/n/e", 0x10);
  Put(2, whole.substr(0, whole.size() - 5));
  Put(3, FromB("Cy", "/t/w/o", 0x11));
  ImportRun first = DoImport();
  EXPECT_EQ(first.counts.added, 1);
  EXPECT_EQ(first.counts.damaged, 1);
  EXPECT_NE(first.err.find(area + "2.msg: the text has no end (cut short?); taken when it is whole"), std::string::npos)
      << first.err;
  // Still cut short: looked at again, named once only.
  ImportRun second = DoImport();
  // A message still waited for is neither reported nor counted a second time, so repeated runs
  // stay quiet until it changes.
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.counts.added + second.counts.damaged + second.counts.repeated, 0);
  Put(2, whole);
  ImportRun third = DoImport();
  EXPECT_EQ(third.counts.added, 1) << third.err;
  // Wall order follows the run that took the line, not the file number: 3.msg came in with the
  // first run, 2.msg only with the third.
  EXPECT_EQ(Entry(10).author, "Cy@BBSB \xE8 ");
  EXPECT_EQ(Entry(11).author, "Bea@BBSB \xE8 ");
  // Once taken, the message's Wait line must go from the mark, or later runs would keep looking at
  // it.
  EXPECT_EQ(ReadFile(env.dir + "QUIPWALL.HWM").find("Wait"), std::string::npos);
  EXPECT_EQ(DoImport().counts.added, 0);
}

// A shared data echo carries much that is not the wall's: it is left out
// without a word, and counted.
TEST_F(Import, OtherSoftwaresMessagesAreLeftOutQuietly) {
  std::string header(kMsgHeaderSize, '\0');
  // The replaced span is as long as the new text, so the header keeps its exact size and the text
  // after it starts where the parser expects it.
  header.replace(0, 5, "Robot");
  // The closing NUL is added as a char of its own. Written inside the literal it would be lost,
  // since appending a C string stops at the first NUL.
  Put(2, header +
             "\x01MSGID: 21:1/100 12345678\rWeekly top callers\r------------------\r1. Bea\r--- Bot\r"
             " * Origin: Hub (21:1/100)\r" +
             '\0');
  // The literal is split after \x01 because the C of CHRS is a hex digit and would otherwise be
  // read as part of the escape.
  Put(3, header +
             "\x01MSGID: 21:1/100 12345679\r\x01"
             "CHRS: CP437 2\r\x10\x07\r" +
             '\0');
  Put(4, FromB("Cy", "/t/w/o", 0x11));
  ImportRun r = DoImport();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.counts.otherSoftware, 2);
  EXPECT_EQ(r.counts.added, 1);
  EXPECT_EQ(Entry(10).author, " ");  // nothing else came on
  EXPECT_EQ(Entry(11).author, "Cy@BBSB \xE8 ");
  EXPECT_NE(r.out.find("1 by QuipWall, 0 by InterBBS Oneliner; 0 of this board's own, 0 seen before, 2 of other "
                       "software, 0 skipped"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(DoImport().counts.otherSoftware, 0);  // below the mark now
}

// A one-liner message of the convention, as a host on the data echo files it.
std::string Oneliner(const std::string& msgid, const std::vector<std::string>& lines) {
  // Builds the stored form by hand: sender at offset 0, addressee at 36, subject at 72, then the
  // MSGID line and the text lines. Each replace length must equal its string's length, or the
  // later fields would shift.
  std::string header(kMsgHeaderSize, '\0');
  header.replace(0, 3, "Zed");
  header.replace(36, 9, "IBBS1LINE");
  header.replace(72, 17, "InterBBS Oneliner");
  std::string text = "\x01MSGID: " + msgid + "\r";
  for (const std::string& l : lines) text += l + "\r";
  text += "--- Mystic\r * Origin: The Far Board (21:1/176)\r";
  return header + text + '\0';
}

// The added count is of wall lines, not messages: 2.msg alone gives two and 6.msg one, which makes
// 3. The own message in 4.msg is known by the address in its MSGID, as its name and source say
// nothing about this board.
TEST_F(Import, OnelinersOfAnyBoardJoinTheWallLineByLine) {
  Put(2, Oneliner("1512.fsx_dat@21:1/176 2c2b9a11",
                  {"Author: Zed", "Source: The Far Board", "Oneliner: |14first", "Oneliner: \x1b[1;31msecond\x1b[0m"}));
  Put(3, Oneliner("1512.fsx_dat@21:1/176 2c2b9a11", {"Author: Zed", "Source: x", "Oneliner: again"}));  // seen
  Put(4, Oneliner("2:250/1 00000001", {"Author: Me", "Source: A", "Oneliner: mine"}));  // this board's own
  Put(5, Oneliner("21:1/176 00000002", {"Source: The Far Board", "Oneliner: who?"}));
  Put(6, FromB("Cy", "/t/w/o", 0x11));
  ImportRun r = DoImport();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.counts.added, 3);
  EXPECT_EQ(r.counts.addedOneliners, 2);
  EXPECT_EQ(r.counts.addedOwnForm, 1);
  EXPECT_EQ(r.counts.repeated, 1);
  EXPECT_EQ(r.counts.own, 1);
  // An exact match: only the message without an author is named, while the repeat and the board's
  // own message are counted in silence.
  EXPECT_EQ(r.err, "quipwall: skipped " + area + "5.msg: no Author line\n");
  EXPECT_EQ(r.out, "quipwall: 3 new lines from " + area +
                       " (1 by QuipWall, 2 by InterBBS Oneliner; 1 of this board's own, 1 seen before, 0 of other "
                       "software, 1 skipped)\n");
  EXPECT_EQ(Entry(9).author, "Zed@The Far Board \xE8 ");
  // Colour 14 is stored as '(' + 14, which is '6', in front of each character.
  EXPECT_EQ(Entry(9).line, "6f6i6r6s6t");  // |14: yellow
  EXPECT_EQ(Entry(10).author, "Zed@The Far Board \xE8 ");
  // The ANSI colour 31 is dropped and not translated; only a leading pipe code can colour the
  // line. '/' is '(' + 7.
  EXPECT_EQ(Entry(10).line, "/s/e/c/o/n/d");  // the ANSI codes gone, the plain colour
  EXPECT_EQ(Entry(11).author, "Cy@BBSB \xE8 ");
  EXPECT_EQ(DoImport().counts.added, 0);
}

// Leading codes are read as a run: in "|16|11cyan on black" the background code 16 is passed over
// and 11 colours the line. Code 00 and backgrounds leave the default. "|1c" is not two digits and
// "|32" is past 31, so both stay as text. An ANSI sequence cut off at the end of the line is
// removed with everything left of it, and blanks around the text are trimmed.
TEST(OnelinerLine, CodesAreTakenOutAndALeadingForegroundCodeColoursIt) {
  struct Case {
    const char* text;
    const char* clean;
    uint8_t colour;
  } cases[] = {
      {"plain", "plain", kOnelinerColour},
      {"|12red", "red", 12},
      {"|16|11cyan on black", "cyan on black", 11},
      {"|00black is no colour", "black is no colour", kOnelinerColour},
      {"|20|31bg only", "bg only", kOnelinerColour},
      {"a|09b|1c|32d", "ab|1c|32d", kOnelinerColour},  // only |00-|31 are codes
      {"x|15y", "xy", kOnelinerColour},                // not leading
      {"\x1b[1;33mbold\x1b[0m \x1b[2J!", "bold !", kOnelinerColour},
      {"cut\x1b[1;3", "cut", kOnelinerColour},
      {"\x1b"
       "cbell\x07tab\ttext",
       "belltabtext", kOnelinerColour},
      {"  |10  spaced  ", "spaced", 10},
      {"|07", "", 7},
  };
  for (const Case& c : cases) {
    const OnelinerText got = CleanOnelinerText(c.text);
    EXPECT_EQ(got.text, c.clean) << c.text;
    EXPECT_EQ(got.colour, c.colour) << c.text;
  }
}

// The name is cut to 35 characters, then name, '@' and board together to 44. So 35 + 1 leaves 8
// for "The Far ", whose last blank is then dropped, and a three-letter name leaves 40 for the
// board.
TEST(OnelinerLine, EachLineBehindAuthorAtSourceCutToTheRoom) {
  struct Case {
    const char* name;
    std::string author, source;
    std::vector<std::string> lines;
    std::string shown;  // the author field
    // Counts the first line that was kept, not the first one given: for {"|14", "ok"} it is 2, the
    // length of "ok".
    size_t firstPairs;  // pairs of the first line kept
    size_t entries;
  } cases[] = {
      {"short", "Zed", "Far", {"hi", "|04there"}, "Zed@Far \xE8 ", 2, 2},
      {"a long board name is cut to 44 with the name",
       "Zed",
       std::string(60, 'B'),
       {"x"},
       "Zed@" + std::string(40, 'B') + " \xE8 ",
       1,
       1},
      {"a long name to 35, the board to 8",
       std::string(50, 'N'),
       "The Far Board",
       {"x"},
       std::string(35, 'N') + "@The Far \xE8 ",
       1,
       1},
      {"no Source: the address", "Zed", "", {"x"}, "Zed@21:1/176 \xE8 ", 1, 1},
      {"codes in the name and board", "|12Z\x1b[0med", "|09Far", {"x"}, "Zed@Far \xE8 ", 1, 1},
      // 7 + 10 bytes of author: columns 17-74 take 58 characters.
      {"a long line is cut", "Zed", "Far", {std::string(80, 'l')}, "Zed@Far \xE8 ", 58, 1},
      {"an empty line is left out", "Zed", "Far", {"|14", "ok"}, "Zed@Far \xE8 ", 2, 1},
  };
  for (const Case& c : cases) {
    EchoLine msg;
    msg.kind = EchoKind::Oneliner;
    msg.author = c.author;
    msg.source = c.source;
    msg.oneliners = c.lines;
    // Stands in for the board's name when Source is empty, shown as 21:1/176 with the zero point
    // left out.
    msg.from = FtnAddress{21, 1, 176, 0};
    std::vector<WallEntry> out;
    std::string why;
    ASSERT_TRUE(OnelinerWallEntries(msg, out, why)) << c.name << ": " << why;
    ASSERT_EQ(out.size(), c.entries) << c.name;
    EXPECT_EQ(out[0].author, c.shown) << c.name;
    // Each character shown takes two bytes, so the 58 columns left for the long line make 116
    // bytes.
    EXPECT_EQ(out[0].line.size(), 2 * c.firstPairs) << c.name;
  }
  // If cleaning leaves no line with text, the whole message is refused with a reason, rather than
  // accepted with no entries.
  EchoLine empty;
  empty.kind = EchoKind::Oneliner;
  empty.author = "Zed";
  empty.oneliners = {"|14", "  "};
  std::vector<WallEntry> out;
  std::string why;
  EXPECT_FALSE(OnelinerWallEntries(empty, out, why));
  EXPECT_EQ(why, "no text in its Oneliner lines");
  EXPECT_TRUE(out.empty());
}

TEST_F(Import, MoreThanAWallfulKeepsTheNewestEleven) {
  for (uint32_t i = 0; i < 30; ++i) Put(2 + i, FromB("n" + std::to_string(i), "/x", 100 + i));
  // All 30 count as added although only the last eleven, n19 to n29, are still on the wall at the
  // end.
  EXPECT_EQ(DoImport().counts.added, 30);
  EXPECT_EQ(Entry(1).author, "n19@BBSB \xE8 ");
  EXPECT_EQ(Entry(11).author, "n29@BBSB \xE8 ");
}

// The tosser's maintenance renumbers an area from 2 after a purge: what was
// taken before is known by its MSGID, what is new still comes in, even where
// the new numbers reach past the old mark.
TEST_F(Import, ARenumberedAreaBringsNoRepeats) {
  // The area is refilled as 2.msg to 8.msg. By number alone only 7.msg and 8.msg lie past the mark
  // at 6, and new0 to new2 would be lost. Five added and two repeated show that all seven were
  // looked at and that n3 and n4 were known by their MSGIDs.
  for (uint32_t i = 0; i < 5; ++i) Put(2 + i, FromB("n" + std::to_string(i), "/x", 100 + i));
  EXPECT_EQ(DoImport().counts.added, 5);  // the mark is at 6.msg
  for (uint32_t i = 0; i < 5; ++i) std::remove((area + std::to_string(2 + i) + ".msg").c_str());
  Put(2, FromB("n3", "/x", 103));
  Put(3, FromB("n4", "/x", 104));
  for (uint32_t i = 0; i < 5; ++i) Put(4 + i, FromB("new" + std::to_string(i), "/y", 200 + i));
  ImportRun r = DoImport();
  EXPECT_EQ(r.counts.added, 5);
  EXPECT_EQ(r.counts.repeated, 2);
  // After the first run n4 stood at 11; five new lines moved it up to 6.
  EXPECT_EQ(Entry(6).author, "n4@BBSB \xE8 ");
  EXPECT_EQ(Entry(7).author, "new0@BBSB \xE8 ");
  EXPECT_EQ(Entry(11).author, "new4@BBSB \xE8 ");
  // And the mark is sound again: the next run looks only past it.
  ImportRun again = DoImport();
  EXPECT_EQ(again.counts.added + again.counts.repeated, 0);
}

// Each failure must give code 1, say why on the error stream and leave the wall as it was, even
// though a message that could be imported is waiting.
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
    // SetUp wrote working settings and the case before may have left its own files, so both are
    // removed to let each case start from nothing.
    std::remove((env.dir + "QUIPWALL.FTN").c_str());
    std::remove((env.dir + "QUIPWALL.HWM").c_str());
    if (!c.settings.empty()) WriteFile(env.dir + "QUIPWALL.FTN", c.settings);
    // This case needs working settings, or the run would stop before it ever read the mark. The
    // name is made a std::string because comparing two char pointers would compare addresses, not
    // text.
    if (c.name == std::string("a damaged mark"))
      WriteFile(env.dir + "QUIPWALL.FTN", "Area " + area + "\r\nAddress 2:250/1\r\nTag A\r\nOrigin o\r\n");
    if (!c.mark.empty()) WriteFile(env.dir + "QUIPWALL.HWM", c.mark);
    // With a good message in the area, an unchanged wall means the import refused to run, not that
    // it had nothing to add.
    Put(2, FromB("Bea", "/o", 1));
    const std::string wall = ReadFile(env.dir + "QUIPWALL.DAT");
    ImportRun r = DoImport();
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(ReadFile(env.dir + "QUIPWALL.DAT"), wall) << c.name;
  }
}

TEST(ImportMark, ReadsBackWhatItWrites) {
  ImportMark m;
  m.high = 41;
  m.highMsgid = "2:250/3 0000abcd";
  m.seen = {"2:250/2 00000010", "1512.fsx_dat@21:1/176 2c2b9a11"};
  m.waiting = {7, 39};
  ImportMark back;
  std::string error;
  ASSERT_TRUE(ParseImportMark(FormatImportMark(m), back, error)) << error;
  EXPECT_EQ(back.high, 41u);
  EXPECT_EQ(back.highMsgid, "2:250/3 0000abcd");
  EXPECT_EQ(back.seen, m.seen);
  EXPECT_EQ(back.waiting, m.waiting);
  EXPECT_FALSE(ParseImportMark(FormatImportMark(m) + "High x\r\n", back, error));
  // The written mark has six lines: its heading, one High, two Seen and two Wait. The line added
  // behind them is therefore the seventh.
  EXPECT_EQ(error, "line 7: neither a High, a Seen nor a Wait line");
  // A number with anything behind it is refused, not read as 3.
  EXPECT_FALSE(ParseImportMark(FormatImportMark(m) + "Wait 3x\r\n", back, error));
}

// Bytes that a typed line could not hold refuse the whole message, while excess length is only
// cut. '8' is '(' + 16, one past the highest colour 15, so it is refused. A colour byte with no
// character behind it is dropped from the end, but a line with nothing else, "(", counts as empty.
TEST(ForeignLine, IsCheckedAsTypedTextAndGivenTheRoomATypedLineHas) {
  std::string longLine;
  for (int i = 0; i < 100; ++i) longLine += "/x";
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
      {"a long name is cut to 35", std::string(60, 'N') + " \xE8 ", "/x", "T", true, std::string(35, 'N') + "@T \xE8 ",
       1, ""},
      {"no tag: the address stands for the board", "Bea \xE8 ", "/x", "", true, "Bea@2:250/2 \xE8 ", 1, ""},
      {"a tag with a blank: the address", "Bea \xE8 ", "/x", "A B", true, "Bea@2:250/2 \xE8 ", 1, ""},
      {"a lone colour byte at the end is dropped", "Bea \xE8 ", "/x/", "B", true, "Bea@B \xE8 ", 1, ""},
      {"colour 0 to 15 only", "Bea \xE8 ", "8x", "B", false, "", 0, "a colour byte out of range in the line"},
      {"a control byte in the line", "Bea \xE8 ", "/x/\x07", "B", false, "", 0, "a control byte in the line"},
      {"a control byte in the name",
       "B\x1b"
       "a \xE8 ",
       "/x", "B", false, "", 0, "a control byte in the author's name"},
      {"an empty line", "Bea \xE8 ", "(", "B", false, "", 0, "an empty line"},
  };
  for (const Case& c : cases) {
    EchoLine msg;
    msg.author = c.author;
    msg.line = c.line;
    msg.boardTag = c.tag;
    msg.from = FtnAddress{2, 250, 2, 0};
    WallEntry e;
    std::string why;
    EXPECT_EQ(ForeignWallEntry(msg, e, why), c.ok) << c.name;
    // Checked for the good cases too: a line that is accepted must leave the reason empty.
    EXPECT_EQ(why, c.why) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(e.author, c.shownAuthor) << c.name;
    // What is kept is an unchanged prefix of the sent bytes, cut between pairs, so no character
    // loses its colour byte.
    EXPECT_EQ(e.line, c.line.substr(0, 2 * c.pairs)) << c.name;
  }
}

}  // namespace

namespace {

// The real command on a data directory, its streams caught; -1 when it had
// not ended after ten seconds.
ProgramRun RunImportCommand(const std::string& home, const char* crashAt = nullptr) {
  // The child inherits the variable when it starts. It is cleared straight after, so that later
  // imports, in this process or in new ones, don't die at the same step.
  if (crashAt) setenv("QUIP_TEST_CRASH_AT", crashAt, 1);
  RunningProgram p = StartProgram(QUIPWALL_BIN, home, {"--wall-import", "--home", home}, -1, true);
  if (crashAt) unsetenv("QUIP_TEST_CRASH_AT");
  return FinishProgram(p, kSafetyNetMs);
}

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  // The search goes on one byte after each hit, so overlapping matches count as well: "aa" is
  // found twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// Anyone who may write the area may put anything at a message's name. Only
// the regular files are read, each skipped one is named as it stands on
// disk, and the import never waits on any of them.
TEST_F(Import, OnlyRegularFilesOfTheAreaAreReadAndEachOtherIsNamed) {
  const std::string outside = MakeScratchDir() + "shadow";
  // A complete message that could be imported: if the link were followed, Root's line would turn
  // up on the wall.
  WriteFile(outside, FromB("Root", "/s/e/c/r/e/t", 0x66));
  Put(2, FromB("Bea", "/o/n/e", 0x10));
  ASSERT_EQ(symlink(outside.c_str(), (area + "3.msg").c_str()), 0);
  // Opening a FIFO for reading normally blocks until someone writes. The import runs as a child
  // process here so that such a wait ends in a failed test, not a hung one.
  ASSERT_EQ(mkfifo((area + "5.msg").c_str(), 0666), 0);  // nobody ever writes to it
  ASSERT_EQ(mkdir((area + "6.msg").c_str(), 0755), 0);
  // A whole message with 70 KiB behind it, so its size is the reason to skip it.
  Put(7, FromB("Big", "/b/i/g", 0x77) + std::string(70 * 1024, 'x'));
  Put(8, FromB("Cy", "/t/w/o", 0x11));
  // The leading zero must show in the report: the file is named 016.msg, not by its number 16.
  WriteFile(area + "016.msg", FromB("Dee", "/z", 0x12).substr(0, 100));
  ProgramRun r = RunImportCommand(env.dir);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.output, "quipwall: 2 new lines from " + area +
                          " (2 by QuipWall, 0 by InterBBS Oneliner; 0 of this board's own, 0 seen before, 0 of other "
                          "software, 5 skipped)\n");
  for (const std::string named : {
           "3.msg: it is a symbolic link, not a regular file",
           "5.msg: it is a FIFO, not a regular file",
           "6.msg: it is a directory, not a regular file",
           "7.msg: larger than 64 KiB",
           "016.msg: shorter than a message header; taken when it is whole",
       })
    EXPECT_NE(r.errors.find("quipwall: skipped " + area + named + "\n"), std::string::npos) << named << "\n"
                                                                                            << r.errors;
  const std::string wall = ReadFile(env.dir + "QUIPWALL.DAT");
  EXPECT_EQ(Entry(10).author, "Bea@BBSB \xE8 ");
  EXPECT_EQ(Entry(11).author, "Cy@BBSB \xE8 ");
  for (const char* never : {"Root", "Big"}) EXPECT_EQ(wall.find(never), std::string::npos) << never;
}

// Imports at once, each reading the area before it takes the wall's lock:
// between them every message is taken once.
TEST_F(Import, ImportsAtOnceTakeEachMessageOnce) {
  constexpr uint32_t kMessages = 300;
  constexpr int kImports = 4;
  for (uint32_t i = 0; i < kMessages; ++i) Put(2 + i, FromB("n" + std::to_string(i), "/x", 500 + i));
  std::vector<RunningProgram> runs;
  // All four are started before any is waited for, so that their reading and writing can overlap.
  for (int i = 0; i < kImports; ++i)
    runs.push_back(StartProgram(QUIPWALL_BIN, env.dir, {"--wall-import", "--home", env.dir}, -1, true));
  int added = 0;
  for (RunningProgram& p : runs) {
    ProgramRun r = FinishProgram(p, kSafetyNetMs);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    // The number follows the "quipwall: " prefix, and atoi stops at the first character that is
    // not a digit.
    added += std::atoi(r.output.substr(std::string("quipwall: ").size()).c_str());
  }
  // A sum above 300 would mean that two imports took the same message, one below it that a message
  // was lost.
  EXPECT_EQ(added, static_cast<int>(kMessages));
  const std::string mark = ReadFile(env.dir + "QUIPWALL.HWM");
  // Every 37th message is sampled. MSGID serials are in hex: the first, 500, stands in the mark as
  // 000001f4.
  for (uint32_t i = 0; i < kMessages; i += 37) {
    char id[32];
    std::snprintf(id, sizeof id, "Seen 2:250/2 %08x\r\n", 500 + i);
    EXPECT_EQ(Occurrences(mark, id), 1) << id;
  }
  EXPECT_EQ(Entry(11).author, "n299@BBSB \xE8 ");
}

// The import killed at each step between the wall and its mark, then the
// next run (an import, a door starting, or the sysop deleting the oldest
// entry): every line stands on the wall once, and a later import brings
// nothing again.
TEST_F(Import, KilledBetweenTheWallAndItsMarkNoLineComesTwice) {
  enum Next { AnImport, ADoorStart, ADelete };
  struct Case {
    const char* crashAt;
    Next next;
    int addedAfter;  // by an import after that
  } cases[] = {
      {"before-wall", AnImport, 0},   {"after-wall", AnImport, 0},   {"after-mark", AnImport, 0},
      {"before-wall", ADoorStart, 3}, {"after-wall", ADoorStart, 0}, {"after-mark", ADoorStart, 0},
      {"after-wall", ADelete, 0},
  };
  // Counts on across the cases, so each line has an author and a MSGID of its own and no case can
  // mistake an earlier line for one of its three.
  uint32_t serial = 0x100;
  for (const Case& c : cases) {
    const std::string name = std::string(c.crashAt) + ", then #" + std::to_string(c.next);
    std::vector<std::string> authors;
    for (int i = 0; i < 3; ++i) {
      authors.push_back("m" + std::to_string(serial) + "@BBSB \xE8 ");
      std::vector<uint32_t> numbers;
      std::string error;
      ASSERT_TRUE(ListAreaMessages(area, numbers, error));
      // Takes the number after the last one listed, so the messages are always past the mark. An
      // empty area starts at 2, as 1.msg is the tosser's.
      Put(numbers.empty() ? 2 : numbers.back() + 1, FromB("m" + std::to_string(serial), "/x", serial));
      ++serial;
    }
    const std::string before = ReadFile(env.dir + "QUIPWALL.DAT");
    ProgramRun killed = RunImportCommand(env.dir, c.crashAt);
    // Exit code 9 shows that the import really died at the named step; 0 would mean that it never
    // got there.
    ASSERT_EQ(killed.exitCode, 9) << name << ": " << killed.errors;
    if (c.next == ADoorStart) {
      SettleUnfinishedWallChanges();
    } else {
      // The checks below need all three new lines still on the wall, so 11 has to mean the oldest
      // entry to the delete command, unlike Entry(11), which is the newest.
      RunningProgram p =
          StartProgram(QUIPWALL_BIN, env.dir,
                       {c.next == AnImport ? "--wall-import" : "--wall-delete=11", "--home", env.dir}, -1, true);
      ProgramRun next = FinishProgram(p, kSafetyNetMs);
      EXPECT_EQ(next.exitCode, 0) << name << ": " << next.errors;
      EXPECT_EQ(next.errors, "") << name;
    }
    ImportRun last = DoImport();
    EXPECT_EQ(last.code, 0) << name << ": " << last.err;
    EXPECT_EQ(last.counts.added, c.addedAfter) << name;
    const std::string wall = ReadFile(env.dir + "QUIPWALL.DAT");
    EXPECT_NE(wall, before) << name;
    for (const std::string& a : authors) EXPECT_EQ(Occurrences(wall, a), 1) << name << ": " << a;
    // Whichever run came next, the record of the unfinished import must be gone, or it could be
    // applied again later.
    EXPECT_FALSE(DirectoryNames(env.dir).count("QUIPWALL.HWP")) << name;
  }
}

// A record of unfinished work beside the wall that is not a plain file of
// ours (a link someone planted, a FIFO, a damaged file) is never followed
// or waited on, does nothing, and is removed with a word on standard error.
TEST_F(Import, ARecordBesideTheWallThatIsNotOursDoesNothing) {
  const std::string wall = ReadFile(env.dir + "QUIPWALL.DAT");
  const std::string elsewhere = MakeScratchDir() + "record";
  // The linked records are well formed and hold the wall's present contents, so following the link
  // would have an effect: the first would put Mal's message in the area, the second would set the
  // mark. The damaged one announces a wall of 99999 with nothing behind it.
  struct Case {
    const char* name;
    const char* file;
    std::string contents;  // of the file the link points to, or of the file itself
    enum { Link, Fifo, Plain } kind;
    std::string err;
  } cases[] = {
      {"a link to a line's message", "QUIPWALL.EXP",
       FormatPendingExport(PendingExport{area, "2:250/2 00000099", wall, FromB("Mal", "/m", 0x99)}), Case::Link,
       "it is a symbolic link, not a regular file"},
      {"a link to a mark", "QUIPWALL.HWP", FormatPendingMark(PendingMark{wall, "QuipWall import mark\r\nHigh 0\r\n"}),
       Case::Link, "it is a symbolic link, not a regular file"},
      {"a FIFO", "QUIPWALL.EXP", "", Case::Fifo, "it is a FIFO, not a regular file"},
      {"a damaged record", "QUIPWALL.HWP", "QuipWall pending import mark\r\nWall 99999\r\n", Case::Plain, "is damaged"},
  };
  for (const Case& c : cases) {
    const std::string at = env.dir + c.file;
    if (c.kind == Case::Link) {
      WriteFile(elsewhere, c.contents);
      // symlink and mkfifo fail if the name exists, so cases sharing a file name depend on the
      // import before having removed its record.
      ASSERT_EQ(symlink(elsewhere.c_str(), at.c_str()), 0) << c.name;
    } else if (c.kind == Case::Fifo) {
      ASSERT_EQ(mkfifo(at.c_str(), 0666), 0) << c.name;
    } else {
      WriteFile(at, c.contents);
    }
    // Run as a child process, so that waiting on the FIFO would show as a failure instead of
    // stopping the tests.
    ProgramRun r = RunImportCommand(env.dir);
    // A bad record is reported, but the import itself goes on and succeeds.
    EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.errors;
    EXPECT_NE(r.errors.find(at), std::string::npos) << c.name << ": " << r.errors;
    EXPECT_NE(r.errors.find(c.err), std::string::npos) << c.name << ": " << r.errors;
    EXPECT_FALSE(DirectoryNames(env.dir).count(c.file)) << c.name;
    EXPECT_TRUE(DirectoryNames(area).empty()) << c.name;
    EXPECT_EQ(ReadFile(env.dir + "QUIPWALL.DAT"), wall) << c.name;
    // Only the link may be removed; the file it points to must keep its contents.
    if (c.kind == Case::Link) { EXPECT_EQ(ReadFile(elsewhere), c.contents) << c.name; }
  }
}
