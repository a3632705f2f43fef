/*
 * Checks how the echo link's settings text becomes an EchoSettings record, and what is reported
 * when it can't. Parsing is tested on strings in memory, with good text expected to set linked and
 * bad text to give a message that in most cases starts with the line number. The address reader
 * and its text form are tested on their own. The last test goes through a real file, where loading
 * has three outcomes: not linked, bad or linked.
 */
#include "door/echo_settings.h"

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace {

const std::string kGood =
    "; the wall's echo link\r\n"
    "Area    /var/spool/ftn/msg/quipwall\r\n"
    "Address 2:250/1.3\r\n"
    "Tag     BBSA\r\n"
    "Origin  The A board - telnet a.example.org\r\n";

TEST(EchoSettings, AGoodFileLinksTheWall) {
  EchoSettings s;
  std::string error;
  ASSERT_TRUE(ParseEchoSettings(kGood, s, error)) << error;
  EXPECT_TRUE(s.linked);
  EXPECT_EQ(s.areaDir, "/var/spool/ftn/msg/quipwall/");
  EXPECT_EQ(s.address, (FtnAddress{2, 250, 1, 3}));
  EXPECT_EQ(s.boardTag, "BBSA");
  EXPECT_EQ(s.origin, "The A board - telnet a.example.org");
  // Keywords in any case, LF line ends, blanks around values.
  ASSERT_TRUE(ParseEchoSettings("area /a/\norigin  x  \nTAG t\naddress 1:2/3\n", s, error)) << error;
  // The same record is parsed into twice, so this also shows that the second text's values replace
  // the first's. The directory already ends in a slash and gets no second one.
  EXPECT_EQ(s.areaDir, "/a/");
  EXPECT_EQ(s.origin, "x");
}

TEST(EchoSettings, FormatAndBoardChooseWhatGoesOut) {
  struct Case {
    std::string extra;
    EchoFormat format;
    std::string board;
  } cases[] = {
      {"", EchoFormat::QuipWall, "The A board - telnet a.example.org"},  // the origin names the board
      {"Format ibol\r\n", EchoFormat::Oneliner, "The A board - telnet a.example.org"},
      {"format BOTH\r\nBoard  The A Board \r\n", EchoFormat::Both, "The A Board"},
      {"Format QuipWall\r\n", EchoFormat::QuipWall, "The A board - telnet a.example.org"},
  };
  for (const Case& c : cases) {
    EchoSettings s;
    std::string error;
    ASSERT_TRUE(ParseEchoSettings(kGood + c.extra, s, error)) << c.extra << error;
    EXPECT_EQ(s.format, c.format) << c.extra;
    EXPECT_EQ(s.boardName, c.board) << c.extra;
  }
  for (const auto& [extra, error] : std::initializer_list<std::pair<std::string, std::string>>{
           {"Format fidonet\r\n", "line 6: Format \"fidonet\" is none of quipwall, ibol and both"},
           {"Board " + std::string(72, 'b') + "\r\n", "line 6: Board is longer than 71 characters"},
           {"Board a\x07\r\n", "line 6: Board holds a control character"},
           {"Format ibol\r\nFormat both\r\n", "line 7: Format is given twice"},
       }) {
    EchoSettings s;
    std::string got;
    EXPECT_FALSE(ParseEchoSettings(kGood + extra, s, got));
    EXPECT_EQ(got, error);
  }
}

TEST(EchoSettings, BadFilesNameTheLine) {
  const std::string base = "Area /a\r\nAddress 2:250/1\r\nTag A\r\n";
  struct Case {
    std::string bytes;
    std::string error;
  } cases[] = {
      {base + "Origin o\r\nColour 3\r\n", "line 5: unknown setting \"Colour\""},
      {base + "Origin o\r\nTag B\r\n", "line 5: Tag is given twice"},
      {"Area\r\n", "line 1: Area has no value"},
      {"Area relative/dir\r\n", "line 1: Area must be a full directory path"},
      {"\r\nAddress 2:250\r\n", "line 2: Address \"2:250\" is not an FTN address"},
      {"Tag TOOLONGTAG\r\n", "line 1: Tag is longer than 8"},
      {"Tag a b\r\n", "line 1: Tag must be one word"},
      {"Origin a\x1b[2Jb\r\n", "line 1: Origin holds a control character"},
      {base, "no Origin line"},
      {base + "Origin " + std::string(70, 'o') + "\r\n", "Origin is longer than 58 characters"},
  };
  for (const Case& c : cases) {
    EchoSettings s;
    std::string error;
    EXPECT_FALSE(ParseEchoSettings(c.bytes, s, error)) << c.bytes;
    EXPECT_FALSE(s.linked);
    // Only the start of the message is compared, so a case may leave out what follows.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.bytes;
  }
}

// A point of 0 is the same as none, so 2:250/1.0 is shown as 2:250/1. A domain after @ is accepted
// but not kept.
TEST(EchoSettings, Addresses) {
  struct Case {
    const char* text;
    bool ok;
    FtnAddress a;
    const char* shown;
  } cases[] = {
      {"2:250/1", true, {2, 250, 1, 0}, "2:250/1"},
      {"21:1/101.5", true, {21, 1, 101, 5}, "21:1/101.5"},
      {"1:2/3@fidonet", true, {1, 2, 3, 0}, "1:2/3"},
      {"2:250/1.0", true, {2, 250, 1, 0}, "2:250/1"},
      {"0:1/1", false, {}, ""},
      {"2:65536/1", false, {}, ""},
      {"2/250:1", false, {}, ""},
      {"2:250/", false, {}, ""},
      {"2:250/x", false, {}, ""},
      {"2:-1/1", false, {}, ""},
  };
  for (const Case& c : cases) {
    FtnAddress a;
    EXPECT_EQ(ParseFtnAddress(c.text, a), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(a, c.a) << c.text;
    EXPECT_EQ(FtnAddressText(a), c.shown);
  }
}

// The steps share one directory and one record, so the load without a file must come first.
TEST(EchoSettings, NoFileLeavesTheWallUnlinkedAndABadOneIsNamed) {
  TestEnv env = ResetTestPlatform();
  std::string error;
  EchoSettings settings;
  EXPECT_EQ(LoadEchoSettings(settings, error), EchoLoad::NotLinked);
  EXPECT_FALSE(settings.linked);
  WriteFile(env.dir + "QUIPWALL.FTN", "Area /a\r\nAddress x\r\n");
  EXPECT_EQ(LoadEchoSettings(settings, error), EchoLoad::Bad);
  EXPECT_NE(error.find("QUIPWALL.FTN line 2: Address"), std::string::npos) << error;
  EXPECT_FALSE(settings.linked);
  WriteFile(env.dir + "QUIPWALL.FTN", kGood);
  EXPECT_EQ(LoadEchoSettings(settings, error), EchoLoad::Linked);
  EXPECT_TRUE(settings.linked);
}

}  // namespace
