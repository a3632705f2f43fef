// Prompt texts: choosing the caller's language from LANGUAGE.RA with its
// fall-backs, and reading numbered prompts from the .RAL file.
#include "kit/output/prompt_texts.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/display_file.h"
#include "kit/session/host_files.h"
#include "kit/session/session_end.h"
#include "platform/hostfs.h"
#include "support/test_env.h"
#include "tools/node_files.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// These three must match the screen character for character, because the tests compare whole rows.
// They stand in the order the fall-back shows them; the third is the only one the tests also look
// for in the log.
const char kTryingOne[] = "Unable to use requested .RAL file. Trying language 1.";
const char kTryingDefault[] = "Unable to use language 1. Trying ENGLISH.RAL";
const char kWarning[] = "WARNING: Unable to open any .RAL file. Some text may be suppressed!";

// A 16-bit word as the files store it, low byte first: Word(300) gives the bytes 2Ch 01h. The
// braces build a string of these two characters; the pair would mean a count and a fill character
// in round brackets.
std::string Word(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// The door's directory is the current one and holds CONFIG.RA; the host's
// system directory, with LANGUAGE.RA and EXITINFO.BBS, is host/ below it.
// Relative .RAL names are found from the door's directory, as on a node.
class PromptTexts : public ::testing::Test {
 protected:
  TestEnv env;
  std::string savedCwd;

  // Tests that loop over cases call this again for each case, on top of the call the framework
  // makes. The first of those calls finds the scratch directory as the current one, so the
  // directory to go back to is kept from the first time only.
  void SetUp() override {
    if (savedCwd.empty()) savedCwd = HostCurrentDir();
    ResetPromptTexts();
    env = ResetTestPlatform();
    ASSERT_EQ(chdir(env.dir.c_str()), 0);
  }
  // This runs after each case of a looping test and once more from the framework, so everything in
  // it has to bear being done twice.
  void TearDown() override {
    ResetPromptTexts();
    ASSERT_EQ(chdir(savedCwd.c_str()), 0);
  }

  // A readable .RAL source written beside the door, for ral= settings.
  std::string Source(const std::string& name, const std::string& text) {
    WriteFile(env.dir + name, text);
    return env.dir + name;
  }

  // Writes the host's files and reads them as DoorInit does before it picks
  // the language.
  void Host(const Settings& kv) {
    // The order of the pairs in kv matters: each "lang" pair adds a record, so the first is
    // language 1 and the second language 2. A failed ASSERT leaves this helper only, and the
    // calling test goes on.
    nodefiles::Settings s;
    std::string error;
    ASSERT_TRUE(nodefiles::Set(s, "multiline", "0", error)) << error;
    ASSERT_TRUE(nodefiles::Set(s, "sysdir", env.dir + "host/", error)) << error;
    ASSERT_TRUE(nodefiles::Set(s, "log", env.dir + "VESK.LOG", error)) << error;
    for (const auto& [k, v] : kv) ASSERT_TRUE(nodefiles::Set(s, k, v, error)) << error;
    ASSERT_TRUE(nodefiles::WriteNode(env.dir, s, error)) << error;
    // The variable and the files written above have to be in place before the two calls below,
    // which take in the host's directory and its exit record.
    setenv("RA", (env.dir + "host/").c_str(), 1);
    DetectHost();
    ReadExitInfo();
  }

  // Blank rows are dropped and the rest is trimmed on the right, so an empty list means a blank
  // screen, and messages can be compared without knowing the rows they landed on.
  std::vector<std::string> ConsoleLines() {
    std::vector<std::string> lines;
    for (int row = 0; row < 25; ++row) {
      const std::string text = TrimRight(ScreenRow(row));
      if (!text.empty()) lines.push_back(text);
    }
    return lines;
  }
  std::string Log() { return ReadFile(env.dir + "VESK.LOG"); }
  // The caller's language as the host gets it back.
  int LanguageWrittenBack() {
    // The record is written out first, so the byte read is what the host would find on disk and
    // not the session's own copy. The cast keeps values above 127 positive, and -1 is left to mean
    // a file too short to hold the field.
    WriteExitInfo();
    const std::string rec = ReadFile(env.dir + "host/EXITINFO.BBS");
    return rec.size() > exitinfo::kLanguage ? static_cast<uint8_t>(rec[exitinfo::kLanguage]) : -1;
  }
};

// Each case builds a node, loads the language and checks what was shown, which file ended up open
// and what goes back to the host. The number written back need not be the language in use: a
// caller with language 3 of 2 reads Deutsch and still has 3 afterwards.
TEST_F(PromptTexts, TheCallersLanguageAndItsFallBacks) {
  struct Case {
    const char* name;
    Settings settings;  // "@de" and "@en" stand for the two sources
    int writtenBack;
    const char* language;  // the name shown
    std::vector<std::string> lines;
    // The count is the highest prompt number in the opened file, so 5 or 2 tells which of the two
    // sources is really in use, independently of the name shown.
    uint16_t prompts;
  };
  const std::pair<std::string, std::string> de = {"lang", "Deutsch,DEUTSCH.RAL"}, en = {"lang", "English,ENGLISH.RAL"},
                                            deRal = {"ral", "DEUTSCH.RAL,@de"}, enRal = {"ral", "ENGLISH.RAL,@en"};
  // Deutsch's highest prompt is 5, English's 2.
  const Case cases[] = {
      {"language 0 is language 1, and the host gets 1 back",
       {{"language", "0"}, de, en, deRal, enRal},
       1,
       "Deutsch",
       {},
       5},
      {"the caller's own language", {{"language", "2"}, de, en, deRal, enRal}, 2, "English", {}, 2},
      {"a number beyond the records gives language 1; the caller's number stays",
       {{"language", "3"}, de, en, deRal, enRal},
       3,
       "Deutsch",
       {kTryingOne},
       5},
      {"a record whose .RAL file is missing gives language 1",
       {{"language", "2"}, de, en, deRal},
       2,
       "Deutsch",
       {kTryingOne},
       5},
      {"neither usable but ENGLISH.RAL exists: Default, and language 0 for the host",
       {{"language", "2"}, {"lang", "Deutsch,NONE.RAL"}, {"lang", "English,NONE.RAL"}, enRal},
       0,
       "Default",
       {kTryingOne, kTryingDefault},
       2},
  };
  for (const Case& c : cases) {
    SetUp();
    const std::string deSource = Source("deutsch.txt", "1 J Ja\r\n5 [14] Hallo\r\n");
    const std::string enSource = Source("english.txt", "2 N Nein\r\n");
    Settings kv;
    // The pair is copied because v is edited. The sources lie in a scratch directory known only
    // after SetUp, so "DEUTSCH.RAL,@de" becomes "DEUTSCH.RAL," and the full path of deutsch.txt at
    // this point.
    for (auto [k, v] : c.settings) {
      if (v.ends_with("@de")) v.replace(v.size() - 3, 3, deSource);
      if (v.ends_with("@en")) v.replace(v.size() - 3, 3, enSource);
      kv.emplace_back(k, v);
    }
    Host(kv);
    DoorLoadLanguage();
    EXPECT_EQ(ConsoleLines(), c.lines) << c.name;
    EXPECT_EQ(LanguageRecordName(), c.language) << c.name;
    EXPECT_EQ(KitOutput.prompts.PromptCount, c.prompts) << c.name;
    EXPECT_TRUE(KitOutput.prompts.RalFile.IsOpen()) << c.name;
    // The first two messages go to the screen only, so the log stays empty even in the case that
    // falls back twice.
    EXPECT_EQ(Log(), "") << c.name;
    EXPECT_EQ(LanguageWrittenBack(), c.writtenBack) << c.name;
    TearDown();
  }
}

// The caller's language 4 has no record, there is no language 1 and no ENGLISH.RAL, so all
// fall-backs are used up. Both rounds must end in the same state; LanguageMessages decides only
// whether the screen and the log hear of it.
TEST_F(PromptTexts, WithNoRalFileAtAllEveryPromptIsBuiltIn) {
  for (bool messages : {true, false}) {
    SetUp();
    Host({{"languages", "0"}, {"language", "4"}});
    KitOutput.prompts.LanguageMessages = messages;
    DoorLoadLanguage();
    EXPECT_EQ(LanguageWrittenBack(), 0);
    EXPECT_EQ(LanguageRecordName(), "Default");
    // The default record keeps its file name although no such file could be opened, so the name
    // alone does not show that prompts come from a file. PromptCount and RalFile do.
    EXPECT_EQ(LanguageRecordFile(), "ENGLISH.RAL");
    EXPECT_EQ(KitOutput.prompts.PromptCount, 0);
    EXPECT_FALSE(KitOutput.prompts.RalFile.IsOpen());
    EXPECT_EQ(DoorPromptText(117), "ON ");
    if (messages) {
      EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{kTryingOne, kTryingDefault, kWarning}));
      const std::string log = Log();
      // The 6 is the length of " RA01 ". Comparing everything after it, up to the end of the log,
      // leaves the front of the entry out and proves that nothing was logged after the warning.
      EXPECT_EQ(log.substr(log.find(" RA01 ") + 6), std::string(kWarning) + "\r\n") << log;
    } else {
      EXPECT_TRUE(ConsoleLines().empty());
      EXPECT_EQ(Log(), "");
    }
    TearDown();
  }
}

TEST_F(PromptTexts, LanguageRaInTheDoorsDirectoryComesFirst) {
  Host({{"lang", "Deutsch,DEUTSCH.RAL"}, {"ral", "DEUTSCH.RAL," + Source("d.txt", "1 J Ja\r\n")}});
  // Both LANGUAGE.RA files lead to the same DEUTSCH.RAL, so only the record's name tells which one
  // was read. The name is in small letters on purpose: it has to be found in that spelling too.
  WriteFile(env.dir + "language.ra", nodefiles::LanguageRa({{"Lokal", "DEUTSCH.RAL", ""}}));
  DoorLoadLanguage();
  EXPECT_EQ(LanguageRecordName(), "Lokal");
}

TEST_F(PromptTexts, LookupsFromTheFile) {
  // The doubled backslashes reach the source reader as its own \xHH escapes, which it turns into
  // single bytes. Numbers left out, such as 1 and 3, still have a place in the file but no text,
  // which is what sends a lookup on to the built-in texts.
  const std::string source =
      "37\r\n"
      "40 \\x00\\xFF\\x00\r\n"
      "67 [14] YN= Continue? [Yes/no/=]\r\n"
      "68 [14] YN= Continue? [Yes/no/=]\\xFF\r\n"
      "69 [12] NOBLANK\\xFF\r\n"
      "70 [3] A\\xFFB C\r\n"
      "71 [9] \r\n"
      "72 Shelling\\x00\\x00\r\n"
      "117 AN \r\n"
      "251 [255] Sonntag\r\n"
      "300 [7] " +
      std::string(255, 'x') +
      "\r\n"
      "652 M\\x61nn\\\\\r\n";
  Host({{"lang", "Deutsch,DEUTSCH.RAL"}, {"ral", "DEUTSCH.RAL," + Source("d.txt", source)}});
  DoorLoadLanguage();
  ASSERT_EQ(KitOutput.prompts.PromptCount, 652);
  struct Case {
    uint16_t number;
    std::string text;
  };
  // Prompts 67 and 68 differ only in the closing FFh: with it the colour code goes behind the
  // first blank, without it to the front. Prompt 69 has the FFh but no blank, so its code is in
  // front as well. In prompt 70 only the last FFh goes, the inner one stays. Prompt 300 shows the
  // limit of 255: the code `A7: takes 4 characters, so 251 of the 255 x remain.
  const Case cases[] = {
      {0, ""},
      {1, "Y Yes"},  // not in the file: built in
      {3, ""},       // neither
      {37, "Sorry, but your access to this system has been suspended by the sysop."},
      {40, "minutes"},  // only 00h and FFh
      {67, "`A14:YN= Continue? [Yes/no/=]"},
      {68, "YN= `A14:Continue? [Yes/no/=]"},  // the key letters stay in front
      {69, "`A12:NOBLANK"},
      {70,
       "A\xFF"
       "B `A3:C"},
      {71, "Sysop chat mode ended"},  // a colour and no text
      {72, "Shelling"},
      {117, "AN "},
      {251, "`A255:Sonntag"},
      {300, "`A7:" + std::string(251, 'x')},
      {652, "Mann\\"},  // the file's last: its text runs to the end of the file
      {653, "Female"},  // beyond the file: built in
      {654, ""},
      {65535, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DoorPromptText(c.number), c.text) << c.number;
  // The switch acts at lookup time, without loading again. The closing FFh of prompt 68 is still
  // taken off, only the colour code is missing.
  KitOutput.prompts.PromptColours = false;
  EXPECT_EQ(DoorPromptText(68), "YN= Continue? [Yes/no/=]");
  // Closing sets the count to 0, so lookups turn to the built-in texts: 117 changes from "AN " to
  // "ON ", and 72, which has no built-in text, becomes empty.
  DoorCloseLanguage();
  EXPECT_EQ(KitOutput.prompts.PromptCount, 0);
  EXPECT_EQ(DoorPromptText(117), "ON ");
  EXPECT_EQ(DoorPromptText(72), "");
}

// Raw files: the stored positions, the length kept to 8 bits.
TEST_F(PromptTexts, StoredPositionsAndLengths) {
  struct Case {
    const char* name;
    unsigned first, second;  // stored positions of prompts 1 and 2
    size_t at;               // where prompt 1's colour byte is
    std::string text;
  };
  // Each letter depends only on its offset in the file, so an expected text can be written as
  // pattern(start, length), and a lookup that is off by one byte gives different letters.
  auto pattern = [](size_t from, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + (from + i) % 26);
    return s;
  };
  // All the cases fit one rule: the real position is the stored one less its high byte, so 515 is
  // 515 - 2 = 513. The text starts behind the colour byte and ends at the next prompt's position.
  // With 10 and 312 that is 311 - 11 = 300 bytes, and 300 - 256 = 44; with 100 and 50 it is 50 -
  // 101 = -51, kept to 8 bits as 205.
  const Case cases[] = {
      {"300 is position 299", 300, 304, 299, pattern(300, 3)},
      {"255 is position 255", 255, 260, 255, pattern(256, 3)},
      {"510 is 509, 515 is 513", 510, 515, 509, pattern(510, 3)},
      {"a length of 300 is 44", 10, 311 + 1, 10, pattern(11, 44)},
      {"a next prompt in front wraps", 100, 50, 100, pattern(101, 205)},
  };
  for (const Case& c : cases) {
    SetUp();
    // The count and the two positions take 6 bytes, so the pattern starts at offset 6 to keep
    // letters and file offsets in step.
    std::string file = Word(2) + Word(c.first) + Word(c.second) + pattern(6, 700);
    file[c.at] = 0;  // no colour
    WriteFile(env.dir + "RAW.RAL", file);
    // The record comes without a ral= setting, so the file written by hand above is the one that
    // gets opened.
    Host({{"lang", "Raw,RAW.RAL"}});
    DoorLoadLanguage();
    ASSERT_EQ(KitOutput.prompts.PromptCount, 2);
    EXPECT_EQ(DoorPromptText(1), c.text) << c.name;
    TearDown();
  }
}

TEST_F(PromptTexts, CutOrGarbledFilesNeverReadOutsideTheirBytes) {
  std::string full;
  std::string error;
  ASSERT_TRUE(
      nodefiles::RalFromSource("1 [14] one\n2\n3 [7] three\\xFF\n40 " + std::string(200, 'm') + "\n", full, error))
      << error;
  Host({{"lang", "Cut,CUT.RAL"}, {"ral", "CUT.RAL," + Source("c.txt", "1 x\n")}});
  // This has to follow Host, which writes a CUT.RAL of its own from the one-line source; the uncut
  // file then replaces it.
  WriteFile(env.dir + "CUT.RAL", full);
  DoorLoadLanguage();
  std::vector<std::string> whole;
  for (uint16_t n = 0; n <= 45; ++n) whole.push_back(DoorPromptText(n));
  // Every cut keeps the count; a lookup gives what the whole file gives, or
  // empty when its bytes are gone.
  for (size_t size = 2; size < full.size(); ++size) {
    // The cuts start at 2 bytes because the count has to be whole: a file too short for it ends
    // the program, which another test covers.
    WriteFile(env.dir + "CUT.RAL", full.substr(0, size));
    DoorLoadLanguage();
    for (uint16_t n = 0; n <= 45; ++n) {
      const std::string text = DoorPromptText(n);
      // The last prompt runs to wherever the file now ends.
      const bool cutShort = n == KitOutput.prompts.PromptCount && whole[n].starts_with(text);
      // Four results are allowed: the whole file's text, nothing, the front part of the last
      // prompt, or the built-in text, which takes over when the cut leaves the prompt empty.
      EXPECT_TRUE(text == whole[n] || text.empty() || cutShort || text == BuiltinPromptText(n))
          << size << " " << n << " " << text;
    }
  }
  // Positions and colours of noise; every number of a 65535-prompt count.
  std::string noise = Word(0xFFFF);
  uint32_t seed = 12345;
  // The seed is fixed, so the noise is the same in every run and a failing number can be looked up
  // again. With a count of 65535 the position table alone would need 131070 bytes, so most
  // positions lie beyond the end of this file.
  while (noise.size() < 3000) {
    seed = seed * 1103515245u + 12345u;
    noise += static_cast<char>(seed >> 16);
  }
  WriteFile(env.dir + "CUT.RAL", noise);
  DoorLoadLanguage();
  // The numbers below 2000 cover every position that lies inside the 3000 bytes; after that, steps
  // of 97 are enough and still end exactly on 65535 (2000 + 655 * 97). The counter is 32 bits
  // wide, since a 16-bit one would wrap to 0 and never leave the loop.
  for (uint32_t n = 0; n <= 0xFFFF; n += (n < 2000 ? 1 : 97))
    EXPECT_LE(DoorPromptText(static_cast<uint16_t>(n)).size(), 255u);
  EXPECT_EQ(DoorPromptText(0xFFFF), "");
}

TEST_F(PromptTexts, ALanguageRecordIsReadWithinItsFields) {
  // Length bytes beyond their fields, and a cut-off second record.
  std::string rec = nodefiles::LanguageRaRecord({"Garbled", "G.RAL", ""});
  // The first byte is the length of the name. 200 is far more than the field holds, and the lookup
  // below has to stop at the field's 20 characters: the 7 of "Garbled" and 13 zero bytes.
  rec[0] = static_cast<char>(200);
  std::string ra = rec + std::string(100, 'x');
  Host({{"language", "2"}, {"lang", "Unused,U.RAL"}});
  // Host has already written a LANGUAGE.RA, which this one replaces. The caller asks for language
  // 2, but its record is only 100 bytes long, so it counts as missing and language 1 is taken with
  // one message.
  WriteFile(env.dir + "host/LANGUAGE.RA", ra);
  // A count of 0 is a complete file, so language 1 opens and the fall-back ends there.
  WriteFile(env.dir + "G.RAL", Word(0));
  DoorLoadLanguage();
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{kTryingOne});
  EXPECT_EQ(LanguageRecordName(), std::string("Garbled") + std::string(13, '\0'));
  EXPECT_EQ(LanguageRecordFile(), "G.RAL");
}

TEST_F(PromptTexts, AFileThatOpenedButCannotBeReadIsARunTimeError) {
  for (const char* which : {"own", "default"}) {
    SetUp();
    if (std::string(which) == "own") {
      Host({{"lang", "Short,SHORT.RAL"}});
      WriteFile(env.dir + "SHORT.RAL", "\x01");
    } else {
      Host({{"languages", "0"}});
      WriteFile(env.dir + "ENGLISH.RAL", "");
    }
    // The load runs in a child process, so the exit with code 100 does not end the test program,
    // and the parent's session stays as Host left it. The empty pattern accepts whatever is
    // printed.
    EXPECT_EXIT(DoorLoadLanguage(), ::testing::ExitedWithCode(100), "") << which;
    TearDown();
  }
}

TEST_F(PromptTexts, TheBuiltInTexts) {
  Host({{"languages", "0"}});
  KitOutput.prompts.LanguageMessages = false;
  DoorLoadLanguage();
  ASSERT_EQ(KitOutput.prompts.PromptCount, 0);
  struct Case {
    uint16_t number;
    const char* text;
  };
  const Case cases[] = {
      {0, ""},
      {1, "Y Yes"},
      {68, "YN= Continue? [Yes/no/=]"},
      {70, ""},
      {117, "ON "},
      {118, "OFF"},
      {169, "Name                         Line   BaudRate   Status     Location"},
      {274, "Delete ending   at line #"},
      {283, "Begin your message now. Words are wrapped automaticaly."},
      {395, "Dec"},
      {476, ""},
      {480, "DD-Mmm-YY"},
      {653, "Female"},
      {654, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DoorPromptText(c.number), c.text) << c.number;
  // The count over all 65536 numbers catches a built-in text added or lost outside the table
  // above, so a wanted change to the built-in texts has to change the 87 too.
  int numbered = 0;
  for (uint32_t n = 0; n <= 0xFFFF; ++n) numbered += !BuiltinPromptText(static_cast<uint16_t>(n)).empty();
  EXPECT_EQ(numbered, 87);
}

TEST_F(PromptTexts, DisplayFilesComeFromTheLanguagesTextDirectory) {
  struct Case {
    const char* name;
    Settings settings;
    const char* shown;
  };
  // In the second case neither NONE.RAL nor ENGLISH.RAL exists, so the prompts are the built-in
  // ones, yet display files still come from TXT\DE. Language and text directory can therefore
  // belong to different records.
  const Case cases[] = {
      {"the language's own directory",
       {{"lang", "Deutsch,DEUTSCH.RAL,TXT\\DE"}, {"ral", "DEUTSCH.RAL,@"}},
       "TXT/DE/pic.ASC"},
      // After the full fall-back the directory of language 1 stays.
      {"the default keeps language 1's directory", {{"lang", "Deutsch,NONE.RAL,TXT\\DE"}}, "TXT/DE/pic.ASC"},
      {"no language: the door's directory", {{"languages", "0"}}, "pic.ASC"},
  };
  for (const Case& c : cases) {
    SetUp();
    const std::string source = Source("d.txt", "1 J Ja\n");
    Settings kv;
    for (const auto& [k, v] : c.settings) kv.emplace_back(k, v == "DEUTSCH.RAL,@" ? "DEUTSCH.RAL," + source : v);
    Host(kv);
    KitOutput.prompts.LanguageMessages = false;
    DoorLoadLanguage();
    std::string error;
    ASSERT_TRUE(nodefiles::MakeDirs(env.dir + "TXT/DE/", error)) << error;
    // Both files exist in every case, so the result shows which directory is preferred and not
    // merely which file was there.
    WriteFile(env.dir + "TXT/DE/pic.ASC", "in German");
    WriteFile(env.dir + "pic.ASC", "plain");
    EXPECT_EQ(HostNativePath(ChooseDisplayFile("pic")), HostNativePath(c.shown)) << c.name;
    TearDown();
  }
}

TEST(PromptTextsSession, TheDefaultNodeHasOneLanguageAndNoPrompts) {
  TestEnv env = StartTestSession();
  EXPECT_EQ(LanguageRecordName(), "English");
  EXPECT_EQ(KitOutput.prompts.PromptCount, 0);
  // The file is open and yet holds no prompts, so the built-in texts answer. An open RalFile is no
  // sign that a prompt comes from it.
  EXPECT_TRUE(KitOutput.prompts.RalFile.IsOpen());
  EXPECT_EQ(DoorPromptText(65), "WARNING -- Time remaining:");
  EXPECT_EQ(ReadFile(env.dir + "VESK.LOG"), "");
  DoorCloseLanguage();
  EXPECT_FALSE(KitOutput.prompts.RalFile.IsOpen());
}

TEST(RalSource, RefusesWhatItCannotWrite) {
  struct Case {
    const char* source;
    const char* error;
  };
  const Case cases[] = {
      {"abc\n", "line 1: expected NUMBER [COLOUR] TEXT"},
      {"# note\n\n5x text\n", "line 3: expected NUMBER [COLOUR] TEXT"},
      {"0 zero\n", "line 1: prompt numbers are 1 to 65534"},
      {"5 a\n5 b\n", "line 2: prompt 5 given twice"},
      {"5 [300] a\n", "line 1: colour above 255"},
      {"5 a\\qb\n", "line 1: unknown escape"},
      {"5 a\\x4\n", "line 1: unknown escape"},
  };
  for (const Case& c : cases) {
    std::string out, error;
    EXPECT_FALSE(nodefiles::RalFromSource(c.source, out, error)) << c.source;
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with the expected text and lets more follow.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
  std::string out, error;
  EXPECT_FALSE(nodefiles::RalFromSource("5 " + std::string(256, 'x') + "\n", out, error));
  EXPECT_EQ(error, "line 1: text longer than 255 bytes");
  // A text that starts like a colour is written with its '[' escaped.
  ASSERT_TRUE(nodefiles::RalFromSource("1 \\x5B2] x\n", out, error)) << error;
  // The first 4 bytes are the count and the one position. What follows is colour 0 and then the
  // text, its "[2]" not taken for a colour. The length 6 is given because the zero byte in front
  // would otherwise end the literal.
  EXPECT_EQ(out.substr(4), std::string("\0[2] x", 6));
}

TEST(RalSource, TheMakeNodeToolWritesLanguages) {
  const std::string dir = MakeScratchDir();
  WriteFile(dir + "fr.txt", "1 [10] O Oui\r\n");
  // The shell splits args at blanks and collects both output streams in one file. A tool that was
  // ended by a signal gives -1, which matches none of the expected exit codes.
  auto run = [&](const std::string& args) {
    const std::string cmd = std::string(MAKE_NODE_BIN) + " " + dir + "node " + args + " >" + dir + "out 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(run("lang=Francais,LANG/FR.RAL,TXT ral=LANG/FR.RAL," + dir + "fr.txt"), 0) << ReadFile(dir + "out");
  const std::string ra = ReadFile(dir + "node/LANGUAGE.RA");
  ASSERT_EQ(ra.size(), 466u);
  const uint8_t* rec = reinterpret_cast<const uint8_t*>(ra.data());
  // One record is 466 bytes: the name at 0, the .RAL file at 22 and the text directory at 144,
  // each a length byte followed by its text.
  EXPECT_EQ(RecString(rec, 466, 0), "Francais");
  EXPECT_EQ(RecString(rec, 466, 22), "LANG/FR.RAL");
  EXPECT_EQ(RecString(rec, 466, 144), "TXT");
  // Count 1 at position 4: the colour and "O Oui" to the end of the file.
  EXPECT_EQ(ReadFile(dir + "node/LANG/FR.RAL"), Word(1) + Word(4) +
                                                    "\x0A"
                                                    "O Oui");
  // Exit code 2 stands for a setting that is badly formed, 1 for a well-formed one whose source
  // file cannot be read.
  EXPECT_EQ(run("lang=NoComma"), 2);
  EXPECT_NE(ReadFile(dir + "out").find("lang: expected NAME,FILE.RAL[,TEXTDIR]"), std::string::npos);
  EXPECT_EQ(run("ral=X.RAL," + dir + "missing.txt"), 1);
  EXPECT_NE(ReadFile(dir + "out").find("missing.txt: "), std::string::npos);
}

}  // namespace
