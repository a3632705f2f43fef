#include "door/wall_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "door/door_config.h"
#include "door/wall_display.h"
#include "kit/output/screen_writer.h"
#include "support/test_env.h"

namespace {

std::string EmptyWallBytes() {
  std::string s;
  for (int i = 0; i < 11; ++i) s += " \r\n(\r\n";
  return s;
}

class Wall : public ::testing::Test {
 protected:
  TestEnv env;
  DoorConfig config;  // the configuration the wall is drawn under
  void SetUp() override {
    env = StartTestSession();
    config = DefaultDoorConfig();
  }
  std::string WallFile() { return ReadFile(env.dir + "QUIPWALL.DAT"); }
};

TEST_F(Wall, MissingFileIsCreatedWithElevenEmptyEntries) {
  CreateWallIfMissing();
  EXPECT_EQ(WallFile(), EmptyWallBytes());
  EXPECT_EQ(WallFile().size(), 66u);
  LoadWall();
  for (int i = 1; i <= 11; ++i) {
    EXPECT_EQ(WallStore.entries[i - 1].author, " ");
    EXPECT_EQ(WallStore.entries[i - 1].line, "(");
  }
}

TEST_F(Wall, ExistingFileIsLeftAlone) {
  WriteFile(env.dir + "QUIPWALL.DAT", "x\r\n");
  CreateWallIfMissing();
  EXPECT_EQ(WallFile(), "x\r\n");
}

TEST_F(Wall, NameIsMatchedWhateverItsCase) {
  WriteFile(env.dir + "QuipWall.dat", "Ann \xE8 \r\n7A\r\n");
  CreateWallIfMissing();
  LoadWall();
  EXPECT_EQ(WallStore.entries[0].author, "Ann \xE8 ");
  EXPECT_EQ(WallStore.entries[0].line, "7A");
}

struct LoadCase {
  const char* name;
  std::string bytes;
  int entry;
  std::string author, line;
};

TEST_F(Wall, LoadingOddFiles) {
  const std::string longLine(300, 'q');
  const LoadCase cases[] = {
      {"short file: missing lines read empty", "A\r\n7a\r\nB\r\n", 2, "B", ""},
      {"short file, later entry", "A\r\n7a\r\n", 5, "", ""},
      {"long line keeps its first 255 bytes", longLine + "\r\n7b\r\n", 1, std::string(255, 'q'), "7b"},
      {"LF-only line ends", "A\nB\nC\nD\n", 2, "C", "D"},
      {"lines past the 22nd are ignored", EmptyWallBytes() + "extra\r\n", 11, " ", "("},
      {"no final line end", "A\r\n7z", 1, "A", "7z"},
  };
  for (const LoadCase& c : cases) {
    WriteFile(env.dir + "QUIPWALL.DAT", c.bytes);
    LoadWall();
    EXPECT_EQ(WallStore.entries[c.entry - 1].author, c.author) << c.name;
    EXPECT_EQ(WallStore.entries[c.entry - 1].line, c.line) << c.name;
  }
}

TEST_F(Wall, AddedLineBecomesTheNewest) {
  CreateWallIfMissing();
  LoadWall();
  AddWallEntry("Bob \xE8 ", "7h7i");
  const std::string file = WallFile();
  EXPECT_EQ(file.substr(0, 60), EmptyWallBytes().substr(0, 60));
  EXPECT_EQ(file.substr(60), "Bob \xE8 \r\n7h7i\r\n");
  EXPECT_EQ(WallStore.entries[10].author, "Bob \xE8 ");
  EXPECT_EQ(WallStore.entries[9].author, " ");
}

TEST_F(Wall, TwelfthLinePushesTheFirstOut) {
  CreateWallIfMissing();
  LoadWall();
  for (int i = 1; i <= 12; ++i) AddWallEntry("n" + std::to_string(i), "7x");
  LoadWall();
  EXPECT_EQ(WallStore.entries[0].author, "n2");
  EXPECT_EQ(WallStore.entries[10].author, "n12");
  int lines = 0;
  for (char c : WallFile()) lines += c == '\n';
  EXPECT_EQ(lines, 22);
}

TEST_F(Wall, AddKeepsWhatAnotherNodeAddedMeanwhile) {
  CreateWallIfMissing();
  LoadWall();
  // Another node rewrote the file after this one loaded it.
  std::string other = EmptyWallBytes().substr(6) + "Eve\r\n7e\r\n";
  WriteFile(env.dir + "QUIPWALL.DAT", other);
  AddWallEntry("Bob", "7b");
  LoadWall();
  EXPECT_EQ(WallStore.entries[9].author, "Eve");
  EXPECT_EQ(WallStore.entries[10].author, "Bob");
}

// Whatever a caller of AddWallEntry hands it, the file keeps its 22 lines
// and no control byte reaches a later caller.
TEST_F(Wall, ControlBytesNeverReachTheFile) {
  CreateWallIfMissing();
  LoadWall();
  struct Case {
    std::string author, coded;
    std::string storedAuthor, storedCoded;
  };
  const Case cases[] = {
      {"Ev\r\nil \xE8 ", "7a7b", "Evil \xE8 ", "7a7b"},
      {"\x1b[2J\x07"
       "Bo\x7f \xE8 ",
       "7x", "[2JBo \xE8 ", "7x"},
      {std::string("N\0ul\x1al", 6), "7y", "Null", "7y"},
      // A pair goes whole when its character or its colour byte is one.
      {"Ann",
       "7a7\r7\n7\x1b"
       "7b",
       "Ann", "7a7b"},
      {"Ann",
       "7a\r7\n"
       "b7c",
       "Ann", "7a7c"},
      {"Ann", "7a7\x7f/", "Ann", "7a/"},  // a last lone colour byte stays
  };
  for (const Case& c : cases) {
    AddWallEntry(c.author, c.coded);
    EXPECT_EQ(CountLines(WallFile()), 22) << c.storedAuthor;
    LoadWall();
    EXPECT_EQ(WallStore.entries[10].author, c.storedAuthor);
    EXPECT_EQ(WallStore.entries[10].line, c.storedCoded) << c.storedAuthor;
    EXPECT_EQ(WallStore.entries[9].line.find_first_of("\r\n\x1b\x07"), std::string::npos);
  }
}

TEST_F(Wall, ADeletedEntryLeavesElevenWithAnEmptyOneOldest) {
  auto fill = [this] {
    std::string bytes;
    for (int i = 1; i <= 11; ++i) bytes += "a" + std::to_string(i) + "\r\n7" + std::to_string(i % 10) + "\r\n";
    WriteFile(env.dir + "QUIPWALL.DAT", bytes);  // a1 the oldest, a11 the newest
  };
  struct Case {
    int number;  // 1 the newest
    const char* deleted;
    std::vector<std::string> authors;  // entries 1 (oldest) to 11 afterwards
  };
  const Case cases[] = {
      {1, "a11", {" ", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10"}},
      {11, "a1", {" ", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11"}},
      {4, "a8", {" ", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a9", "a10", "a11"}},
  };
  for (const Case& c : cases) {
    fill();
    WallEntry deleted;
    ASSERT_EQ(DeleteWallEntry(c.number, deleted), 0);
    EXPECT_EQ(deleted.author, c.deleted);
    LoadWall();
    for (size_t i = 1; i <= 11; ++i)
      EXPECT_EQ(WallStore.entries[i - 1].author, c.authors[i - 1]) << c.number << " " << i;
    EXPECT_EQ(WallStore.entries[0].line, "(");
    EXPECT_EQ(WallFile().substr(0, 6), " \r\n(\r\n");
    EXPECT_EQ(CountLines(WallFile()), 22);
  }
  // A number outside 1-11 changes nothing; without a wall none is made.
  fill();
  const std::string before = WallFile();
  WallEntry deleted;
  EXPECT_EQ(DeleteWallEntry(0, deleted), EINVAL);
  EXPECT_EQ(DeleteWallEntry(12, deleted), EINVAL);
  EXPECT_EQ(WallFile(), before);
  ASSERT_EQ(unlink((env.dir + "QUIPWALL.DAT").c_str()), 0);
  EXPECT_EQ(DeleteWallEntry(3, deleted), ENOENT);
  EXPECT_NE(access((env.dir + "QUIPWALL.DAT").c_str(), F_OK), 0);
}

TEST_F(Wall, EntriesAreDrawnInTheirColours) {
  for (int i = 1; i <= 11; ++i) WallStore.entries[i - 1] = WallEntry{" ", "("};
  WallStore.entries[0] = WallEntry{"Ann Lee \xE8 ", "(A7A"};  // 10-byte author
  WallStore.entries[10] = WallEntry{"Bo", "/x("};             // a last lone attribute byte
  DrawWall(config);
  // The author in class colours: capitals High (12), consonants Low (4), vowels Norm (4).
  EXPECT_EQ(CellChar(7, 11), 'A');
  EXPECT_EQ(CellAttr(7, 11), 12);
  EXPECT_EQ(CellAttr(8, 11), 4);
  // The text starts right after the 10-byte author line, at column 17.
  EXPECT_EQ(CellChar(17, 11), 'A');
  EXPECT_EQ(CellAttr(17, 11), 0);  // colour 0: written, but invisible
  EXPECT_EQ(CellChar(18, 11), 'A');
  EXPECT_EQ(CellAttr(18, 11), 15);
  EXPECT_EQ(CellChar(9, 21), 'x');
  EXPECT_EQ(CellAttr(9, 21), 7);
  EXPECT_EQ(KitOutput.screen.CurrentAttr & 15, 0);  // the lone attribute byte still set its colour
}

// A line or a name holding what would be an embedded code shows as it
// stands: it can never act on the screen it is drawn on.
TEST_F(Wall, CodesInALineAreShownNotActedOn) {
  for (int i = 1; i <= 11; ++i) WallStore.entries[i - 1] = WallEntry{" ", "("};
  const std::string text = "`A14:x`G10,2:\x0bX\x06A";
  std::string coded;
  for (char c : text) coded += std::string{'/', c};
  WallStore.entries[4] = WallEntry{"`C:me ", coded};
  DrawWall(config);
  EXPECT_EQ(ScreenRow(15).substr(6, 6 + text.size()), "`C:me " + text);
  for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(CellAttr(13 + static_cast<int>(i), 15), 7) << i;
}

TEST_F(Wall, ScrolledDrawLeavesNoTraceOfLongerLines) {
  for (int i = 1; i <= 11; ++i) WallStore.entries[i - 1] = WallEntry{"Name \xE8 ", std::string(2 * 60, '7')};
  WallStore.entries[2] = WallEntry{"N ", "7a"};
  DrawWall(config);
  DrawWallScrolled(config);
  // Row 12 now holds entry 3, short: the rest of the old long line is wiped.
  EXPECT_EQ(ScreenRow(12).substr(6, 4), "N a ");
  EXPECT_EQ(ScreenRow(12).substr(9, 65), std::string(65, ' '));
  // Row 21 is blank from column 7 to 74, in dark grey.
  EXPECT_EQ(ScreenRow(21).substr(6, 68), std::string(68, ' '));
  EXPECT_EQ(CellAttr(74, 21), 8);
}

}  // namespace
