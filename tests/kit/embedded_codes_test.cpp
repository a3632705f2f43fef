/*
 * Checks what happens to codes placed inside written text: the text goes through WriteText, and
 * the result is read back as the bytes sent over a memory link and as the cells of the local
 * console. The codes start with a backquote, Ctrl-K or Ctrl-F, or are single control characters.
 * The expander, the screen writer and the host records are shared by the whole process, so the
 * fixture resets them before a test. Helpers poke values into the host's exit record for the
 * information codes to read, and the emulation flags decide whether ANSI, AVATAR or plain bytes
 * are expected. A code may stay half collected between writes, so the order of writes matters.
 */
#include "kit/output/embedded_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/link/session_info.h"
#include "kit/output/display_file.h"
#include "kit/output/output_channel.h"
#include "kit/output/prompt_texts.h"
#include "kit/output/screen_writer.h"
#include "kit/output/terminal_emulator.h"
#include "kit/session/key_input.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "support/memory_link.h"
#include "support/test_env.h"
#include "tools/node_files.h"

namespace {

using namespace std::string_literals;

// Plain has no flag of its own: it is the state in which both others are off, so both are assigned
// on each call.
void SetEmulation(EmulationKind e) {
  ThisHost().info.AnsiFlag = e == EmulationKind::Ansi;
  ThisHost().info.AvatarFlag = e == EmulationKind::Avatar;
}

void SetText(size_t offset, size_t max, const std::string& text) {
  SetRecString(ThisHost().exitInfo, kExitInfoSize, offset, max, text);
}

// Stores the value in four bytes, lowest first, whatever the byte order of the machine. The detour
// through an unsigned type keeps the shifts well defined for negative values: -1 becomes four
// bytes of 0xFF.
void SetLong(size_t offset, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (size_t i = 0; i < 4; ++i) ThisHost().exitInfo[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Gives the two bytes of a word, low byte first, as the message info file holds them: 321 (0x0141)
// becomes 0x41 0x01.
std::string Word(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// What the local console shows from column 1 of a row, as long as expected.
std::string LocalText(int row, size_t length) { return ScreenRow(row).substr(0, length); }

class EmbeddedCodes : public ::testing::Test {
 protected:
  // The session comes first, since the later steps work on its state. The closing TakeSent throws
  // away whatever the set-up itself sent, so a test's first TakeSent returns its own bytes only.
  void SetUp() override {
    env = StartTestSession();
    UseMemoryLink();
    ResetEmbeddedCodes();
    ResetTerminalEmulator(KitOutput);
    SetEmulation(EmulationKind::Plain);
    ResetScreenWriter();
    ConsoleGotoXY(1, 5);
    TakeSent();
  }
  // The expander's state outlives the fixture, so a code left half collected by one test must not
  // swallow the start of the next one's text.
  void TearDown() override { ResetEmbeddedCodes(); }
  // Writes text on row 5 and returns what the caller received.
  std::string Show(const std::string& text) {
    // Moves the local cursor only and does not reset the expander. A code begun in an earlier
    // WriteText is therefore still open, and Show may be used to finish it.
    ConsoleGotoXY(1, 5);
    WriteText(text);
    return TakeSent();
  }
  TestEnv env;
};

// ------------------------------------------------------------ backquotes

TEST_F(EmbeddedCodes, BrokenBackquoteCodesGoOutAsTheyStand) {
  // A backquote sequence that does not form a valid code must come out character for character,
  // with nothing lost while it was being collected. The one row that changes is the doubled
  // backquote, which is the way to write a single one.
  struct Case {
    std::string input, shown;
  };
  const Case cases[] = {
      {"a``b", "a`b"},         // two backquotes: one
      {"`Q", "`Q"},            // no code character
      {"` x", "` x"},          // a blank
      {"`\x0BW!", "`\x0BW!"},  // Ctrl-K after a backquote is not a code
      {"`A12 z", "`A12 z"},    // a blank before the colon
      {"`AB:", "`AB:"},        // a second letter
      {"`:x", "`:x"},          // a colon in the letter's place
      {"`A`x", "`A`x"},        // a backquote inside the parameters
      {"`1:", "`1:"},          // a digit in the letter's place
  };
  for (const Case& c : cases) {
    // Clears any sequence the previous row left open, so that a failure in one row does not spill
    // into the next.
    ResetEmbeddedCodes();
    ConsoleClearWindow(7);
    EXPECT_EQ(Show(c.input), c.shown) << c.input;
    EXPECT_EQ(LocalText(5, c.shown.size()), c.shown) << c.input;
  }
}

// A signed number moves relative to the cursor and an unsigned one is a position. Targets below 1
// stop at 1: from column 3, X-10 ends in column 1. Numbers are cut to a byte, so X300 goes to 300
// - 256 = 44. G needs its comma; G7 alone moves nothing.
TEST_F(EmbeddedCodes, CursorCodes) {
  struct Case {
    int x, y;
    std::string code;
    int toX, toY;
  };
  const Case cases[] = {
      {10, 5, "`X+5:", 15, 5},
      {3, 5, "`X-10:", 1, 5},
      {10, 5, "`X20:", 20, 5},
      {10, 5, "`x0:", 1, 5},
      {10, 5, "`Y+2:", 10, 7},
      {10, 5, "`Y-9:", 10, 1},
      {10, 5, "`G+0,+1:", 10, 6},
      {1, 1, "`G10,5:", 10, 5},
      {10, 5, "`G-20,3:", 1, 3},
      {10, 5, "`G5,+2:", 5, 7},
      {10, 5, "`G7:", 10, 5},
      {10, 5, "`X300:", 44, 5},
      // Ten characters at most: the "5" and the colon are lost, and on the
      // colon the tenth character goes in its place.
      {10, 5, "`X+0000015:", 11, 5},
  };
  for (EmulationKind e : {EmulationKind::Ansi, EmulationKind::Avatar, EmulationKind::Plain}) {
    SetEmulation(e);
    for (const Case& c : cases) {
      if (e == EmulationKind::Plain && c.toY < c.y) continue;  // a plain caller's cursor cannot go up
      ConsoleClearWindow(7);
      ConsoleGotoXY(c.x, c.y);
      TakeSent();
      // The "#" marks where the cursor ended up, which checks the local position without asking
      // for it.
      WriteText(c.code + "#");
      const std::string sent = TakeSent();
      EXPECT_EQ(CellChar(c.toX, c.toY), '#') << c.code << " emulation " << int(e);
      EXPECT_EQ(sent.back(), '#');
      // A plain caller can only be moved right by sending blanks: X+5 from column 10 must send
      // exactly five before the "#". Rows that also change the line are left out, as they need
      // more than blanks.
      if (e == EmulationKind::Plain && c.toY == c.y && c.toX > c.x) {
        EXPECT_EQ(sent, std::string(static_cast<size_t>(c.toX - c.x), ' ') + "#") << c.code;
      }
    }
  }
}

// A sets the whole attribute, F only the foreground and B only the background: F12 on 0x17 keeps
// the blue background and gives 0x1C. H turns the bright bit on and L turns it off. Numbers are
// cut to a byte, so A270 equals A14, and an empty A means 0. For a plain caller A changes nothing,
// while F still changes the local attribute.
TEST_F(EmbeddedCodes, AttributeCodes) {
  struct Case {
    EmulationKind emulation;
    uint8_t from;
    std::string code;
    uint8_t to;
  };
  const Case cases[] = {
      {EmulationKind::Ansi, 0x07, "`A14:", 0x0E},   {EmulationKind::Ansi, 0x07, "`a14:", 0x0E},
      {EmulationKind::Avatar, 0x07, "`A30:", 0x1E}, {EmulationKind::Ansi, 0x1E, "`A:", 0x00},
      {EmulationKind::Plain, 0x1E, "`A:", 0x1E},    {EmulationKind::Plain, 0x1E, "`A14:", 0x1E},
      {EmulationKind::Ansi, 0x17, "`F12:", 0x1C},   {EmulationKind::Plain, 0x17, "`F12:", 0x1C},
      {EmulationKind::Ansi, 0x07, "`B1:", 0x17},    {EmulationKind::Ansi, 0x07, "`H:", 0x0F},
      {EmulationKind::Ansi, 0x0F, "`l:", 0x07},     {EmulationKind::Ansi, 0x07, "`A270:", 0x0E},
  };
  for (const Case& c : cases) {
    SetEmulation(c.emulation);
    // Both attributes start equal, so the writer believes the caller's screen already has this
    // colour. Colour bytes in the result can then only come from the code under test.
    KitOutput.screen.CurrentAttr = KitOutput.screen.RemoteAttr = c.from;
    const std::string sent = Show(c.code + "Z");
    EXPECT_EQ(KitOutput.screen.CurrentAttr, c.to) << c.code;
    EXPECT_EQ(CellAttr(1, 5), c.to) << c.code;
    EXPECT_EQ(sent.back(), 'Z');
    if (c.emulation != EmulationKind::Plain) {
      EXPECT_EQ(KitOutput.screen.RemoteAttr, c.to) << c.code;
      EXPECT_EQ(sent.size() > 1, c.from != c.to) << c.code;
    } else {
      // F12 changes the local colour for a plain caller too, yet no colour sequence may reach a
      // terminal that cannot read it.
      EXPECT_EQ(sent, "Z") << c.code;
    }
  }
}

// The first number is the character and the second the count: 196 is 0xC4, written ten times.
TEST_F(EmbeddedCodes, RepeatCode) {
  EXPECT_EQ(Show("`D196,10:."), std::string(10, '\xC4') + ".");
  EXPECT_EQ(LocalText(5, 11), std::string(10, '\xC4') + ".");
  SetEmulation(EmulationKind::Avatar);
  // AVATAR has its own repeat command, so the run travels as three bytes: 0x19, the character and
  // the count (0x0A is 10). The local console must still show all ten characters.
  EXPECT_EQ(Show("`D196,10:"), "\x19\xC4\x0A");
  EXPECT_EQ(LocalText(5, 10), std::string(10, '\xC4'));
  // Without the comma there is no count: nothing happens.
  SetEmulation(EmulationKind::Plain);
  EXPECT_EQ(Show("`D196:."), ".");
}

// Clearing to the end of the line starts at the cursor: from column 3 of "abcdef" the "ab" stays.
// The backquote and Ctrl-K forms must give the same bytes and the same screen.
TEST_F(EmbeddedCodes, ClearCodes) {
  SetEmulation(EmulationKind::Ansi);
  Show("abcdef");
  ConsoleGotoXY(3, 5);
  WriteText("`E:");
  EXPECT_EQ(TakeSent(), "\x1b[K");
  EXPECT_EQ(LocalText(5, 6), "ab    ");
  Show("abcdef");
  ConsoleGotoXY(3, 5);
  WriteText("\x0B\\");
  EXPECT_EQ(TakeSent(), "\x1b[K");
  EXPECT_EQ(LocalText(5, 6), "ab    ");
  Show("abcdef");
  WriteText("`S:");
  // Searched for rather than compared, so other bytes may be sent along with the clear sequence.
  EXPECT_NE(TakeSent().find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(LocalText(5, 6), "      ");
}

// Nothing may go out while a code is incomplete, since it is not yet known whether it is valid.
// The second write brings the rest, "4:", and only then is the attribute 14 set and sent. The same
// holds for a Ctrl-K whose letter comes in a later call.
TEST_F(EmbeddedCodes, ACodeSplitAcrossWritesIsContinued) {
  SetEmulation(EmulationKind::Ansi);
  WriteText("`A1");
  EXPECT_EQ(TakeSent(), "");
  WriteText("4:x");
  EXPECT_EQ(KitOutput.screen.CurrentAttr, 14);
  EXPECT_EQ(TakeSent(), "\x1b[1;33mx");
  WriteText("\x0B");
  EXPECT_EQ(Show("W"), "01");
}

TEST_F(EmbeddedCodes, SwitchedOffFamiliesPassThrough) {
  ::KitOutput.codes.BackquoteCodes = false;
  // The two families are switched separately: the backquote code is now plain text, while Ctrl-K W
  // in the same string still becomes the node number.
  EXPECT_EQ(Show("`A14:\x0BW"), "`A14:01");
  ::KitOutput.codes.ControlCodes = false;
  // With both off, Ctrl-A is sent as a byte like the rest; if it were still acted on, this write
  // would wait for Enter.
  EXPECT_EQ(Show("`A14:\x0BW\x01\x1A"), "`A14:\x0BW\x01\x1A");
  EXPECT_EQ(KitOutput.screen.CurrentAttr, 7);
  ::KitOutput.codes.BackquoteCodes = true;
  // The literals are split because A is a hex digit: written in one piece, the compiler would read
  // it as part of the \x06 escape. The same split appears further down wherever a hex digit
  // follows an escape.
  EXPECT_EQ(Show("``\x06"
                 "A"),
            "`\x06"
            "A");
}

// -------------------------------------------------------- control codes

class InformationCodes : public EmbeddedCodes {
 protected:
  void SetUp() override {
    // The base set-up starts the session whose exit record the lines below fill, so it has to run
    // first.
    EmbeddedCodes::SetUp();
    SetRecWord(ThisHost().exitInfo, exitinfo::kSpeed, 38400);
    SetLong(exitinfo::kTotalCalls, 123456);
    SetText(exitinfo::kLastCaller, 35, "Joe Last");
    SetText(exitinfo::kCallerName, 35, "Ann Smith");
    SetText(exitinfo::kLocation, 25, "Springfield");
    SetText(exitinfo::kAddress1, 50, "1 Main St");
    SetText(exitinfo::kAddress2, 50, "Apt 2");
    SetText(exitinfo::kAddress3, 50, "USA");
    SetText(exitinfo::kHandle, 35, "Annie");
    SetText(exitinfo::kComment, 80, "nice");
    SetText(exitinfo::kDataPhone, 15, "555-1234");
    SetText(exitinfo::kVoicePhone, 15, "555-9876");
    SetText(exitinfo::kLastTime, 5, "21:15");
    SetText(exitinfo::kLastDate, 8, "12-20-26");
    ThisHost().exitInfo[exitinfo::kFlagsA] = 0x01;
    ThisHost().exitInfo[exitinfo::kFlagsA + 1] = 0x80;
    ThisHost().exitInfo[exitinfo::kFlagsA + 2] = 0xA5;
    ThisHost().exitInfo[exitinfo::kFlagsA + 3] = 0x00;
    SetLong(exitinfo::kCredit, 500);
    SetRecWord(ThisHost().exitInfo, exitinfo::kMsgsPosted, 42);
    // Above 32767, like the speed of 38400, so reading the word as a signed number would show up
    // as a negative value.
    SetRecWord(ThisHost().exitInfo, exitinfo::kSecurity, 40000);
    SetLong(exitinfo::kLastRead, 1000);
    SetLong(exitinfo::kNoCalls, 321);
    SetLong(exitinfo::kUploads, 4);
    SetLong(exitinfo::kDownloads, 10);
    SetLong(exitinfo::kUploadsK, 400);
    SetLong(exitinfo::kDownloadsK, 2000);
    SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesUsed, 45);
    SetRecWord(ThisHost().exitInfo, exitinfo::kScreenLength, 24);
    SetText(exitinfo::kFirstDate, 8, "01-02-93");
    SetText(exitinfo::kBirthDate, 8, "07-04-70");
    SetText(exitinfo::kSubDate, 8, "12-31-27");
    // Style 1 is day, month, year. The dates in the record are stored month first, so "12-20-26"
    // must be shown as "20-12-26 ", with a trailing blank.
    ThisHost().exitInfo[exitinfo::kDateStyle] = 1;
    SetRecWord(ThisHost().exitInfo, exitinfo::kMsgArea, 12);
    SetRecWord(ThisHost().exitInfo, exitinfo::kFileArea, 34);
    ThisHost().exitInfo[exitinfo::kProtocol] = 'Z';
    SetRecWord(ThisHost().exitInfo, exitinfo::kFileGroup, 2);
    ThisHost().exitInfo[exitinfo::kSex] = 2;
    SetRecWord(ThisHost().exitInfo, exitinfo::kMsgGroup, 3);
    SetText(exitinfo::kEventStart, 5, "23:30");
    SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 77);
    SetRecWord(ThisHost().exitInfo, exitinfo::kNoPages, 3);
    SetRecWord(ThisHost().exitInfo, exitinfo::kDownloadLimit, 600);
  }
};

struct InfoCase {
  std::string code;
  std::string text;
};

// The angle brackets prove that a code with no text leaves nothing behind, and that its letter is
// consumed too. Small letters count as capitals, an unknown letter such as "q" gives nothing, and
// a doubled Ctrl-K gives a single one.
TEST_F(InformationCodes, CtrlKTable) {
  ThisHost().info.NodeNumber = 3;
  // The test clock stands at 10:00 on Monday 21 December 2026.
  const InfoCase cases[] = {
      {"1", "12"},    {"2", "34"},     {"A", "123456"}, {"a", "123456"}, {"B", "Joe Last"},
      {"F", "3"},     {"G", "Monday"}, {"S", "Mon"},    {"I", "10:00"},  {"J", "21-12-26 "},
      {"M", "45"},    {"N", "00"},     {"P", "00"},     {"O", "77"},     {"R", "38400"},
      {"V", "23:30"}, {"W", "03"},     {"\r", ""},      {"q", ""},       {"\x0B", "\x0B"},
  };
  for (const InfoCase& c : cases) {
    EXPECT_EQ(Show("<\x0B" + c.code + ">"), "<" + c.text + ">") << c.code;
    EXPECT_EQ(LocalText(5, c.text.size() + 2), "<" + c.text + ">") << c.code;
  }
  ThisHost().info.NodeNumber = 12;
  EXPECT_EQ(Show("\x0BW"), "12");
  // The word holds 65531, which has to be taken as -5 and then shown as 0 instead of a negative
  // number of minutes.
  SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesUsed, static_cast<uint16_t>(-5));
  EXPECT_EQ(Show("\x0BM"), "0");
}

// The ratios "?" and "@" add one to the divisor, which keeps zero uploads from dividing by zero:
// 10 / (4 + 1) is 2 and 2000 / (400 + 1) is 4, rounded down. "W" is the first word of the name, so
// "Cher" comes out whole, and ">" falls back to "Nobody" when no forwarding name is set.
TEST_F(InformationCodes, CtrlFTable) {
  const InfoCase cases[] = {
      {"A", "Ann Smith"}, {"a", "Ann Smith"}, {"B", "Springfield"},
      {"3", "Annie"},     {"$", "1 Main St"}, {"%", "Apt 2"},
      {"&", "USA"},       {"D", "555-1234"},  {"E", "555-9876"},
      {"G", "21:15"},     {"]", "nice"},      {"L", "500"},
      {"M", "42"},        {"N", "1000"},      {"O", "40000"},
      {"P", "321"},       {"Q", "4"},         {"R", "400"},
      {"S", "10"},        {"T", "2000"},      {"U", "45"},
      {"V", "24"},        {"[", "600"},       {"*", "2"},
      {"+", "3"},         {"?", "2"},         {"@", "4"},
      {"F", "20-12-26 "}, {"4", "02-01-93 "}, {"5", "04-07-70 "},
      {"6", "31-12-27 "}, {"H", "X-------"},  {"I", "-------X"},
      {"J", "X-X--X-X"},  {"K", "--------"},  {"!", "Z"},
      {"'", "Female"},    {"<", "DD-MM-YY"},  {">", "Nobody"},
      {"C", "Unknown"},   {"W", "Ann"},       {"\\", "English"},
      {"7", ""},          {"\r", ""},
  };
  for (const InfoCase& c : cases) {
    EXPECT_EQ(Show("<\x06" + c.code + ">"), "<" + c.text + ">") << c.code;
    EXPECT_EQ(LocalText(5, c.text.size() + 2), "<" + c.text + ">") << c.code;
  }
  SetText(exitinfo::kCallerName, 35, "Cher");
  EXPECT_EQ(Show("\x06W"), "Cher");
  SetText(exitinfo::kForwardTo, 35, "Bob");
  EXPECT_EQ(Show("\x06>"), "Bob");
  // Uploads of -1 make the divisor 0.
  SetLong(exitinfo::kUploads, -1);
  EXPECT_EQ(Show("\x06?"), "0");
}

TEST_F(InformationCodes, OnOffIndicatorsTestTheirOwnBits) {
  const char codes[] = {'X', 'Y', 'Z', '0', '1', '2', '8', ';', '('};
  // Set: 675 bits 3 and 6, 676 bits 1 and 7.
  const bool set[] = {true, false, false, true, false, false, true, false, true};
  for (bool invert : {false, true}) {
    // The second pass complements both bytes (0x48 becomes 0xB7, 0x82 becomes 0x7D), so each
    // indicator has to be seen both on and off. An indicator stuck at one answer would pass only
    // one of the two.
    ThisHost().exitInfo[exitinfo::kAttr] = invert ? 0xB7 : 0x48;
    ThisHost().exitInfo[exitinfo::kAttr2] = invert ? 0x7D : 0x82;
    for (size_t i = 0; i < sizeof codes; ++i)
      EXPECT_EQ(Show("\x06"s + codes[i]), set[i] != invert ? "ON " : "OFF") << codes[i] << invert;
  }
  ThisHost().exitInfo[exitinfo::kAttr] = 0x02;
  EXPECT_EQ(Show("\x06z"), "ON ");  // lower case letters count as capitals
  EXPECT_EQ(Show("\x06="), "OFF");
  SetText(exitinfo::kForwardTo, 35, "Bob");
  EXPECT_EQ(Show("\x06="), "ON ");
}

// Missing files count as 0. The info file is read as three unsigned words in the order D, E, C,
// and anything after them is ignored. File names are found whatever their case.
TEST_F(InformationCodes, MessageBaseCounts) {
  const std::string base = MakeScratchDir();
  SetRecString(ThisHost().hostConfig, kHostConfigSize, hostconfig::kMsgBaseDir, 60, base);
  // Nothing there yet.
  EXPECT_EQ(Show("\x0B"
                 "C\x0B"
                 "D\x0B"
                 "E\x0B"
                 "H"),
            "0000");
  WriteFile(base + "msginfo.bbs", Word(5) + Word(65000) + Word(321) + "rest");
  // The number of users is the file size divided by the record size of 1016, so the 100 bytes left
  // over do not count as a fourth user.
  WriteFile(base + "Users.Bbs", std::string(3 * 1016 + 100, '\0'));
  const InfoCase cases[] = {{"C", "321"}, {"D", "5"}, {"E", "65000"}, {"H", "3"}};
  for (const InfoCase& c : cases) EXPECT_EQ(Show("\x0B" + c.code), c.text) << c.code;
}

TEST_F(InformationCodes, AShortMessageInfoFileIsAReadError) {
  const std::string base = MakeScratchDir();
  SetRecString(ThisHost().hostConfig, kHostConfigSize, hostconfig::kMsgBaseDir, 60, base);
  // Three bytes: one whole word and half of the next. The s suffix is needed, because a plain
  // literal would end at the zero byte and leave one byte in the file.
  WriteFile(base + "MSGINFO.BBS", "\x05\x00\x07"s);
  // Unlike a missing file, one that is too short ends the program with code 100. The write runs in
  // a child process, so the test run itself carries on.
  EXPECT_EXIT(WriteText("\x0B"
                        "C"),
              ::testing::ExitedWithCode(100), "");
}

// Builds fixed records of 153 bytes with the name's length at offset 2 and its characters from
// offset 3. A name may have at most 150 characters; a longer one would stretch its record and
// shift those after it.
std::string GroupFile(const std::vector<std::string>& names) {
  std::string file;
  for (const std::string& n : names) {
    std::string rec(153, '\0');
    rec[2] = static_cast<char>(n.size());
    rec.replace(3, n.size(), n);
    file += rec;
  }
  return file;
}

TEST_F(InformationCodes, GroupNames) {
  const std::string system = MakeScratchDir();
  ThisHost().info.SystemDir = system;
  EXPECT_EQ(Show("<\x06#\x06)>"), "<>");
  // The session directory is searched before the system directory: the "Other" records must never
  // show. The message groups exist only in the system directory, which proves the fallback.
  WriteFile(env.dir + "fgroups.ra", GroupFile({"Utilities", "Games"}));
  WriteFile(system + "FGROUPS.RA", GroupFile({"Other", "Other"}));
  WriteFile(system + "MGroups.RA", GroupFile({"Local", "Net", "Fido"}));
  struct Case {
    uint16_t fileGroup, msgGroup;
    std::string text;
  };
  // Groups count from 1, so 2 picks the second record, "Games". Zero and numbers past the end of
  // the file give no text.
  const Case cases[] = {{2, 3, "Games/Fido"}, {1, 1, "Utilities/Local"}, {0, 4, "/"}, {3, 65535, "/"}};
  for (const Case& c : cases) {
    SetRecWord(ThisHost().exitInfo, exitinfo::kFileGroup, c.fileGroup);
    SetRecWord(ThisHost().exitInfo, exitinfo::kMsgGroup, c.msgGroup);
    EXPECT_EQ(Show("\x06#/\x06)"), c.text) << c.fileGroup << "," << c.msgGroup;
  }
}

// Two hex digits follow, background then foreground, in either case. A character that is no hex
// digit counts as 0, so "G5" gives 0x05. Unlike the backquote A code, this one also sets the local
// attribute for a plain caller, though only the "Z" is sent.
TEST_F(EmbeddedCodes, ColourCodeSetsTheAttributeForEveryEmulation) {
  struct Case {
    EmulationKind emulation;
    std::string code;
    uint8_t attr;
  };
  const Case cases[] = {
      {EmulationKind::Plain, "\x0B[1F", 0x1F},
      {EmulationKind::Ansi, "\x0B[1F", 0x1F},
      {EmulationKind::Avatar, "\x0B[1f", 0x1F},
      {EmulationKind::Ansi, "\x0B[G5", 0x05},
  };
  for (const Case& c : cases) {
    SetEmulation(c.emulation);
    ResetScreenWriter();
    const std::string sent = Show(c.code + "Z");
    EXPECT_EQ(KitOutput.screen.CurrentAttr, c.attr) << c.code;
    EXPECT_EQ(CellAttr(1, 5), c.attr) << c.code;
    EXPECT_EQ(sent.size() > 1, c.emulation != EmulationKind::Plain) << c.code;
    EXPECT_EQ(sent.back(), 'Z');
  }
}

// Exactly three characters are taken as the number, leading zeros included. If they are no number
// or name no prompt, they vanish without a trace.
TEST_F(EmbeddedCodes, PromptNumberCode) {
  const InfoCase cases[] = {
      {"117", "ON "}, {"251", "Sunday"}, {"068", "YN= Continue? [Yes/no/=]"}, {"abc", ""}, {"000", ""},
  };
  for (const InfoCase& c : cases) EXPECT_EQ(Show("<\x0B]" + c.code + ">"), "<" + c.text + ">") << c.code;
}

// A prompt of the caller's language file in a colour: shown by its number it
// reaches the caller coloured, exactly as the same prompt written directly,
// and what follows the code carries on in that colour.
TEST_F(EmbeddedCodes, APromptShownByItsNumberIsColouredAsWrittenDirectly) {
  std::string ral, error;
  // Each source line holds a number, a colour in brackets and the text; the colour becomes a
  // backquote A code in front of the prompt. Prompt 40 ends with the code for prompt 40, so it
  // refers to itself.
  ASSERT_TRUE(nodefiles::RalFromSource("37 [14] Locked out\n40 [12] min\x0B]040\n", ral, error)) << error;
  WriteFile(env.dir + "COLOUR.RAL", ral);
  WriteFile(env.dir + "LANGUAGE.RA", nodefiles::LanguageRa({{"Colour", env.dir + "COLOUR.RAL", ""}}));
  ThisHost().exitInfo[exitinfo::kLanguage] = 1;
  // Must come after both files are written and the language number is set, as it picks the
  // language file from them.
  DoorLoadLanguage();
  ASSERT_EQ(DoorPromptText(37), "`A14:Locked out");
  for (EmulationKind e : {EmulationKind::Ansi, EmulationKind::Avatar}) {
    SCOPED_TRACE(e == EmulationKind::Ansi ? "ANSI" : "AVATAR");
    SetEmulation(e);
    ResetScreenWriter();
    const std::string direct = Show("<" + DoorPromptText(37) + ">");
    const uint8_t attrAfter = KitOutput.screen.CurrentAttr;
    // Without this the second write would start in colour 14, left by the first, and the bytes of
    // the two could not be compared.
    ResetScreenWriter();
    const std::string byNumber = Show("<\x0B]037>");
    EXPECT_EQ(byNumber, direct);
    EXPECT_EQ(byNumber.find('`'), std::string::npos) << byNumber;
    EXPECT_EQ(KitOutput.screen.CurrentAttr, 14);
    EXPECT_EQ(attrAfter, 14);
    EXPECT_EQ(LocalText(5, 12), "<Locked out>");
    EXPECT_EQ(CellAttr(2, 5), 14);
    EXPECT_EQ(CellAttr(12, 5), 14);  // the ">" after the code
    // A prompt that shows itself ends, and shows its text.
    ResetScreenWriter();
    const std::string circle = Show("\x0B]040");
    EXPECT_NE(circle.find("min"), std::string::npos);
  }
  DoorCloseLanguage();
}

// Ctrl-Z and Ctrl-W leave no trace in the output and the bell is passed on. Ctrl-X takes
// everything up to the "|" as a command, so "b" disappears even when commands are forbidden.
TEST_F(EmbeddedCodes, SingleControlCharacters) {
  const InfoCase cases[] = {
      {"a\x1A"
       "b",
       "ab"},
      {"a\x07"
       "b",
       "a\x07"
       "b"},
      {"a\x17"
       "b",
       "ab"},
      {"a\x18"
       "b|c",
       "ab|c"},  // commands are not allowed
  };
  for (const InfoCase& c : cases) {
    ConsoleClearWindow(7);
    EXPECT_EQ(Show(c.code), c.text) << c.code;
  }
  // The bell is for the caller only.
  ConsoleClearWindow(7);
  Show(
      "a\x07"
      "b");
  EXPECT_EQ(LocalText(5, 3), "ab ");
}

TEST_F(EmbeddedCodes, CtrlAWaitsForEnter) {
  // The keys arrive only after a delay, while the write is already waiting at Ctrl-A, so the wait
  // has to be a real one.
  ScheduleKeys(200, "xy\r");
  EXPECT_EQ(Show("one\x01two"), "onetwo");
  EXPECT_FALSE(DoorKeyPressed());  // the keys before Enter were read and dropped
  EXPECT_EQ(LocalText(5, 6), "onetwo");
}

// The caller gets "ab" and nothing of the command's own output. The text on row 2 is there to show
// that the local screen is saved before the command and put back after it.
TEST_F(EmbeddedCodes, CommandCodeWhenTheHostAllowsIt) {
  ThisHost().hostConfig[hostconfig::kAllowCommands] = 1;
  ConsoleGotoXY(1, 2);
  WriteText("kept");
  TakeSent();
  ConsoleGotoXY(1, 5);
  WriteText(
      "a\x18"
      "dir /w|b");
  EXPECT_EQ(TakeSent(), "ab");
  // The screen is back as it was, the cursor too.
  EXPECT_EQ(LocalText(2, 4), "kept");
  EXPECT_EQ(LocalText(5, 3), "ab ");
  EXPECT_EQ(ConsoleWhereX(), 3);
}

// Feeds the expander one character at a time, without a channel, to see its effect on the line
// alone. A local session has no line to drop, so DTR stays up there and falls only in remote mode.
TEST_F(EmbeddedCodes, HangUpCode) {
  ThisHost().info.LocalMode = true;
  EXPECT_EQ(DoorExpandCode('\x0B'), "");
  EXPECT_EQ(DoorExpandCode('X'), "");
  EXPECT_TRUE(MemoryLink.dtr);
  ThisHost().info.LocalMode = false;
  EXPECT_EQ(DoorExpandCode('\x0B'), "");
  EXPECT_EQ(DoorExpandCode('x'), "");
  EXPECT_FALSE(MemoryLink.dtr);
  // Raises the line again, so that the exit below is caused by the code in the text and not by
  // what the direct calls left behind.
  MemoryLink.dtr = MemoryLink.carrier = true;
  // Through the channel the session checks then find the carrier gone.
  EXPECT_EXIT(WriteText("\x0BX"), ::testing::ExitedWithCode(0), "");
}

// ------------------------------------------------------------- includes

using IncludeCode = EmbeddedCodes;

// The name runs up to the "|" and the .ASC ending is added to it. An include of a missing file
// shows nothing, and the text after it still goes out.
TEST_F(IncludeCode, ShowsTheFileAndCarriesOn) {
  WriteFile(env.dir + "NEWS.ASC", "[news]");
  EXPECT_EQ(Show("a\x0B!NEWS|b"), "a[news]b");
  EXPECT_EQ(LocalText(5, 8), "a[news]b");
  EXPECT_FALSE(KitOutput.display.DisplayActive);
  // Split across writes, and a name that is not there.
  WriteText("\x0B!NE");
  WriteText("WS|c\x0B!NONE|d");
  EXPECT_EQ(TakeSent(), "[news]cd");
}

// What a display in progress had armed, looked at while a Ctrl-W in the
// included file waits.
std::string seenKeys;
int seenPaging = -1;
// Run by ScheduleCheck in the middle of a write, because the abort keys are emptied again when the
// display ends and could not be seen afterwards.
void LookAtDisplay() {
  seenKeys = KitOutput.display.AbortKeys;
  seenPaging = KitOutput.display.DisplayPaging;
}

TEST_F(IncludeCode, NestedIncludes) {
  WriteFile(env.dir + "OUTER.ASC", "(\x0B!INNER|)");
  WriteFile(env.dir + "INNER.ASC", "in\x17\x0BW");
  // A value the display does not set: if the hook never ran, the comparison below fails instead of
  // passing on an older result.
  seenKeys = "?";
  ScheduleCheck(500, LookAtDisplay);
  EXPECT_EQ(Show("\x0B!OUTER|."), "(in01).");
  // The nested display keeps what the outer one armed.
  EXPECT_EQ(seenKeys, "sS");
  EXPECT_EQ(seenPaging, 1);
}

TEST_F(IncludeCode, TopLevelIncludeArmsTheIncludeKeysAndPaging) {
  WriteFile(env.dir + "NEWS.ASC", "1\x17\r\n2\r\n3\r\n");
  seenKeys = "?";
  ScheduleCheck(500, LookAtDisplay);
  EXPECT_EQ(Show("\x0B!NEWS|"), "1\r\n2\r\n3\r\n");
  EXPECT_EQ(seenKeys, "sS");
  EXPECT_EQ(seenPaging, 1);
  EXPECT_TRUE(KitOutput.display.AbortKeys.empty());
  // "S" stops it; "x" is no abort key and is lost.
  KeyboardPush("x");
  EXPECT_EQ(Show("\x0B!NEWS|"), "1\r\n2\r\n3\r\n");
  EXPECT_FALSE(DoorKeyPressed());
  KeyboardPush("S");
  // The "S" is already waiting when the include starts, so no line of the file goes out. Only the
  // include stops; the "!" after it is still written.
  EXPECT_EQ(Show("\x0B!NEWS|!"), "!");
  EXPECT_TRUE(KitOutput.display.AbortKeys.empty());
}

TEST_F(IncludeCode, ABackquoteCodeInsideAnIncludeNameLeavesTheNameAlone) {
  // A plain caller's cursor move is written text; it must not end up in the
  // name being collected, nor wait for a backspace that never comes.
  WriteFile(env.dir + "abcd.ASC", "[in]");
  ConsoleGotoXY(5, 5);
  // The move to column 1 is done at once, in the middle of the name: from column 5 it sends four
  // backspaces. The name goes on with "cd", and abcd is then shown from column 1.
  WriteText("\x0B!ab`X1:cd|");
  EXPECT_EQ(TakeSent(), "\x08\x08\x08\x08[in]");
  EXPECT_EQ(LocalText(5, 4), "[in]");
}

TEST_F(IncludeCode, AFileThatIncludesItselfStops) {
  WriteFile(env.dir + "SELF.ASC", "x\x0B!SELF|");
  // Eight "x", one for each level: the include inside the eighth copy is ignored, and all levels
  // then return to the final dot.
  EXPECT_EQ(Show("\x0B!SELF|."), "xxxxxxxx.");
  EXPECT_FALSE(KitOutput.display.DisplayActive);
}

// ------------------------------------------------------------ helpers

TEST(DoorFlagText, OneCharacterPerBit) {
  // Bit 0 is the leftmost character. 0xA5 reads the same from both ends, so it is 0x01 and 0x80
  // that pin down the order.
  const std::pair<uint8_t, const char*> cases[] = {
      {0x00, "--------"}, {0x01, "X-------"}, {0x80, "-------X"}, {0xA5, "X-X--X-X"}, {0xFF, "XXXXXXXX"}};
  for (const auto& [flags, text] : cases) EXPECT_EQ(DoorFlagText(flags), text);
}

TEST_F(EmbeddedCodes, WaitForKeyReturnsTheKeyPressed) {
  KeyboardPush("aYn");
  EXPECT_EQ(DoorWaitForKey("yn"), 'n');  // case counts
  // The s suffix keeps the zero byte inside the string. The "b" is dropped as unwanted, then 0 and
  // "K" are read together as one extended key.
  KeyboardPush("b\0Kc"s);
  EXPECT_EQ(DoorWaitForKey("\0"s), 0);  // an extended key counts as 0
  EXPECT_EQ(DoorReadKey(), 'c');        // its second byte went with it
}

// Broken, cut and mixed codes in any order: the expander must neither hang
// nor step outside its texts (the sanitizer build watches the latter).
TEST_F(EmbeddedCodes, ScrambledCodesNeverHang) {
  ThisHost().info.LocalMode = true;  // Ctrl-K X then hangs up nothing
  ThisHost().hostConfig[hostconfig::kAllowCommands] = 1;
  // Ctrl-A and Ctrl-W are left out on purpose: the first waits for an Enter that nobody presses
  // here, and the second pauses.
  const std::string alphabet = "`ABCDEFGHLSXYabcxy0123456789+,-:|![]\\=?#)W \r\n\x06\x0B\x18\x1A\x07"s;
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int piece = 0; piece < 400; ++piece) {
    std::string text;
    for (uint32_t n = next() % 60 + 1; n > 0; --n) text += alphabet[next() % alphabet.size()];
    for (EmulationKind e : {EmulationKind::Plain, EmulationKind::Ansi, EmulationKind::Avatar}) {
      SetEmulation(e);
      WriteText(text);
    }
  }
  // The last piece may have left a code open, which would otherwise swallow the "ok" below.
  ResetEmbeddedCodes();
  // Command codes ran programs in between, which let go of the link: the
  // caller's line is opened again.
  UseMemoryLink();
  TakeSent();
  EXPECT_EQ(Show("ok"), "ok");
  EXPECT_EQ(LocalText(5, 2), "ok");
}

// -------------------------------------------------------------- quoting

TEST_F(EmbeddedCodes, QuotedTextShowsExactlyAsGiven) {
  ThisHost().hostConfig[hostconfig::kAllowCommands] = 1;
  const std::string text =
      "`A14:a``b\x0BW\x06"
      "A\x0B\x01\x18x|\x17\x1A`C:`";
  for (bool backquotes : {true, false})
    for (bool controls : {true, false}) {
      ResetEmbeddedCodes();
      ::KitOutput.codes.BackquoteCodes = backquotes;
      ::KitOutput.codes.ControlCodes = controls;
      ConsoleClearWindow(7);
      KitOutput.screen.CurrentAttr = 7;
      EXPECT_EQ(Show(QuoteForOutput(text)), text) << backquotes << controls;
      EXPECT_EQ(LocalText(5, text.size()), text) << backquotes << controls;
      EXPECT_EQ(KitOutput.screen.CurrentAttr, 7);
      // Nothing is left half collected; the same one character at a time.
      for (char c : text) WriteLiteral(std::string(1, c));
      // The same text goes through WriteLiteral one character at a time, so no call can see a
      // whole code, and the "z" afterwards must not be taken as the end of one.
      EXPECT_EQ(TakeSent(), text) << backquotes << controls;
      EXPECT_EQ(Show("z"), "z");
    }
}

// The nine letters of the name must fill columns 37 to 45. If the two raw characters of the code
// were counted instead, the text would start further right.
TEST_F(EmbeddedCodes, CentringCountsInformationCodesAsTheirText) {
  SetText(exitinfo::kCallerName, 35, "Ann Smith");
  ConsoleGotoXY(1, 8);
  WriteText(
      "`C:\x06"
      "A");
  EXPECT_EQ(CellChar(37, 8), 'A');
  EXPECT_EQ(CellChar(45, 8), 'h');
}

}  // namespace
