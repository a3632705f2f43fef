/*
 * Pins down the text form of a DoorConfig, thirteen numbers and then two texts, and how the parser
 * treats odd or damaged input. The default file is both the writer's expected output and valid
 * input for the parser; the tables check the fault, where it is reported and the values read.
 */
#include "common/quip_config.h"

#include <gtest/gtest.h>

namespace {

const std::string kDefaultFile =
    "1\r\n15\r\n35\r\n8\r\n7\r\n15\r\n2\r\n10\r\n15\r\n4\r\n4\r\n12\r\n15\r\n"
    "Fuckin' Lamer\r\n[CENSORED: BBS ADD]\r\n";

TEST(QuipConfig, DefaultsMakeTheFifteenLineFile) { EXPECT_EQ(FormatDoorConfig(DefaultDoorConfig()), kDefaultFile); }

TEST(QuipConfig, ReadsWhatItWrites) {
  // Starting from an empty config, a field the parser missed would come out different when written
  // back.
  DoorConfig cfg{};
  ASSERT_EQ(ParseDoorConfig(kDefaultFile, cfg).fault, ConfigFault::None);
  EXPECT_EQ(FormatDoorConfig(cfg), kDefaultFile);
}

struct ReadCase {
  const char* name;
  std::string bytes;
  ConfigFault fault;
  int field, line;
  uint8_t startingColor, maxNameLength, censorColor;
  std::string anonymous, censor;
};

// Lines 4-12 of the default file.
const std::string kMiddle = "8\r\n7\r\n15\r\n2\r\n10\r\n15\r\n4\r\n4\r\n12\r\n";

TEST(QuipConfig, ReaderEdges) {
  // Three lines and kMiddle's nine give twelve numbers; a case that uses this supplies the
  // thirteenth, the censor colour.
  const std::string twelve = "1\r\n15\r\n35\r\n" + kMiddle;
  const ReadCase cases[] = {
      {"only the numbers", twelve + "9\r\n", ConfigFault::None, 0, 0, 15, 35, 9, "", ""},
      {"empty file", "", ConfigFault::None, 0, 0, 0, 0, 0, "", ""},
      {"name length 0", "1\r\n15\r\n0\r\n" + kMiddle + "15\r\nAnon\r\nCens\r\n", ConfigFault::None, 0, 0, 15, 0, 15,
       "Anon", "Cens"},
      {"blank lines among numbers", "1\r\n\r\n15\r\n\r\n35\r\n" + kMiddle + "15\r\nA\r\nC\r\n", ConfigFault::None, 0, 0,
       15, 35, 15, "A", "C"},
      {"empty line before a text", twelve + "15\r\n\r\nC\r\n", ConfigFault::None, 0, 0, 15, 35, 15, "", "C"},
      {"text after a number", "1 one\r\n15 white\r\n35\r\n" + kMiddle + "15\r\nA\r\nC\r\n", ConfigFault::None, 0, 0, 15,
       35, 15, "A", "C"},
      {"LF-only ends", "1\n15\n35\n8\n7\n15\n2\n10\n15\n4\n4\n12\n15\r\nA\r\nC\r\n", ConfigFault::None, 0, 0, 15, 35,
       15, "A", "C"},
      {"256", "1\r\n256\r\n", ConfigFault::OutOfRange, 2, 2, 0, 0, 0, "", ""},
      {"negative", "1\r\n-1\r\n", ConfigFault::OutOfRange, 2, 2, 0, 0, 0, "", ""},
      {"not a number", "1\r\n1x\r\n", ConfigFault::BadNumber, 2, 2, 0, 0, 0, "", ""},
      // The line is where the bad number stands in the file, blank lines counted.
      {"bad number after blank lines", "1\r\n\r\n\n15x\r\n", ConfigFault::BadNumber, 2, 4, 0, 0, 0, "", ""},
      {"bad number on a line of its own after a bare CR", "1\r2\r\n\r\n3\r\n-4", ConfigFault::OutOfRange, 4, 5, 0, 0, 0,
       "", ""},
      {"huge", "99999999999999999999999\r\n", ConfigFault::OutOfRange, 1, 1, 0, 0, 0, "", ""},
  };
  for (const ReadCase& c : cases) {
    // Starting from the defaults shows that absent values are reset, not kept: the empty file
    // turns 15, 35 and 15 into 0 and empties both texts.
    DoorConfig cfg = DefaultDoorConfig();
    ConfigParse p = ParseDoorConfig(c.bytes, cfg);
    EXPECT_EQ(p.fault, c.fault) << c.name;
    EXPECT_EQ(p.field, c.field) << c.name;
    EXPECT_EQ(p.line, c.line) << c.name;
    // After a fault the values go unchecked, so the zeros in those rows promise nothing.
    if (c.fault != ConfigFault::None) continue;
    EXPECT_EQ(cfg.StartingColor, c.startingColor) << c.name;
    EXPECT_EQ(cfg.MaxNameLength, c.maxNameLength) << c.name;
    EXPECT_EQ(cfg.CensorColor, c.censorColor) << c.name;
    EXPECT_EQ(cfg.AnonymousString, c.anonymous) << c.name;
    EXPECT_EQ(cfg.CensorString, c.censor) << c.name;
  }
}

// The door's log and quipsetup's report word a bad file the same way.
TEST(QuipConfig, FaultTextNamesTheFileTheLineAndTheField) {
  const struct {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"1\r\n1x\r\n", "QUIPWALL.CFG line 2 (Starting Color): not a number"},
      {"1\r\n\r\n15\r\n35\r\n" + kMiddle + "300\r\n", "QUIPWALL.CFG line 14 (Censor Color): not in the range 0-255"},
      {"+\r\n", "QUIPWALL.CFG line 1 (Censor BBS Adverts): not a number"},
      {kDefaultFile, ""},
  };
  for (const auto& c : cases) {
    DoorConfig cfg{};
    EXPECT_EQ(ConfigFaultText(ParseDoorConfig(c.bytes, cfg)), c.text) << c.bytes;
  }
}

TEST(QuipConfig, LongTextIsCutAt255) {
  DoorConfig cfg{};
  std::string bytes =
      "1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n" + std::string(300, 'x') + "\r\nC\r\n";
  // The 45 characters past 255 must be skipped up to the line's end, or they would be taken for
  // the censor text instead of C.
  ASSERT_EQ(ParseDoorConfig(bytes, cfg).fault, ConfigFault::None);
  EXPECT_EQ(cfg.AnonymousString.size(), 255u);
  EXPECT_EQ(cfg.CensorString, "C");
}

}  // namespace
