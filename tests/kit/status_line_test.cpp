/*
 * Checks the sysop's status display on screen rows 24 and 25 by comparing the local console's
 * characters and attributes with rows laid out by column. The fixture saves the exit record once a
 * session is running; tests then change its fields, bring up a page through a page code, a
 * function key or a session check, and read the rows back. Where it matters whether a row was
 * drawn at all, it is filled with marks first. Page 10 stands for no display and returns both rows
 * to the text window. Several tests also check that nothing reaches the caller's link.
 */
#include "kit/session/status_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>

#include "kit/link/session_info.h"
#include "kit/output/prompt_texts.h"
#include "kit/output/screen_writer.h"
#include "kit/session/key_input.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/hostfs.h"
#include "platform/keyboard.h"
#include "support/memory_link.h"
#include "support/test_env.h"

namespace {

constexpr uint8_t kStatus = 0x70;     // black on light grey, the node's colours
constexpr uint8_t kHighlight = 0xCF;  // blinking white on red

// An 80-column row with each text at its 0-based column.
std::string Place(std::initializer_list<std::pair<int, std::string>> parts) {
  std::string row(80, ' ');
  // Each text replaces as many blanks as it has characters, so the row stays 80 long. A text
  // running past the end would lengthen the row and fail the comparison.
  for (const auto& [col, text] : parts) row.replace(static_cast<size_t>(col), text.size(), text);
  return row;
}

void SetText(size_t offset, size_t max, const std::string& text) {
  SetRecString(ThisHost().exitInfo, kExitInfoSize, offset, max, text);
}

// The low word comes first: 100000 is 0x186A0 and is stored as 0x86A0, then 1. Going through the
// unsigned type keeps the split well defined for negative values.
void SetLong(size_t offset, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  SetRecWord(ThisHost().exitInfo, offset, static_cast<uint16_t>(u & 0xFFFF));
  SetRecWord(ThisHost().exitInfo, offset + 2, static_cast<uint16_t>(u >> 16));
}

std::string Row(int row) { return ScreenRow(row); }

// Attributes of one row that differ from attr, as "col:attr" for a failure message.
std::string OtherAttrs(int row, uint8_t attr, int from = 1, int to = 80) {
  // An empty result means the whole range has the attribute. Columns count from 1 here, but from 0
  // in Place and in substr.
  std::string out;
  for (int c = from; c <= to; ++c)
    if (CellAttr(c, row) != attr) out += std::to_string(c) + ":" + std::to_string(CellAttr(c, row)) + " ";
  return out;
}

// Fills a row with marks in another colour, so a row still full of '#' afterwards was not drawn.
void Scribble(int row) {
  for (int c = 1; c <= 80; ++c) ConsolePutCell(c, row, Cell{'#', 0x1F});
}

class StatusLine : public ::testing::Test {
 protected:
  TestEnv env;
  uint8_t savedExitInfo[kExitInfoSize];
  void SetUp() override {
    env = StartTestSession();
    UseMemoryLink();
    // StatusPage gives access to shared state, so each test starts with no page shown, whatever
    // ran before it.
    StatusPage() = 10;
    ResetStatusLine(ThisSession());
    std::memcpy(savedExitInfo, ThisHost().exitInfo, kExitInfoSize);
    TakeSent();
  }
  // Page 10 hands rows 24 and 25 back to the window, so no shortened window is left behind.
  void TearDown() override { DoorStatusLine(10); }
  // Cases change more than the exit record: the emulation flags, the node, the modem record and
  // the paging file too. All are put back here; one left out would make a case depend on those
  // before it.
  void FreshRecord() {
    std::memcpy(ThisHost().exitInfo, savedExitInfo, kExitInfoSize);
    ThisHost().info.AnsiFlag = true;
    ThisHost().info.AvatarFlag = false;
    ThisHost().info.NodeNumber = 1;
    std::memset(ThisHost().modemConfig, 0, kModemConfigSize);
    HostDelete(ThisHost().info.SystemDir + "PageStat.RA");
  }
  // A function key arrives as a NUL followed by its code. The string is built from a character
  // list because a C string would end at the NUL. DoorKeyPressed then takes the key from the queue
  // and acts on it.
  void Press(uint8_t code) {
    KeyboardPush(std::string{'\0', static_cast<char>(code)});
    DoorKeyPressed();
  }
};

// setup is a plain function pointer, so the lambdas capture nothing and work on the shared host
// state.
struct PageCase {
  const char* what;
  uint8_t page;
  void (*setup)();
  std::string top, bottom;
};

const std::string kLongName = "Maximilian Featherstonehaugh-Smythe";  // 35 characters
const std::string kLongPlace = "Llanfairpwllgwyngyll Isle";           // 25 characters

TEST_F(StatusLine, PagesShowTheCallerAndTheSystem) {
  // The language name is not fixed by the test, so its column is worked out from its length: it is
  // right-aligned to end at column 64, and a seven-letter name would start at 58.
  const std::string lang = LanguageRecordName();
  const PageCase cases[] = {
      {"local caller", 1, [] {},
       Place({{0, "Demo Caller of Somewhere at 0 bps"}, {58, "[PAGE ON]"}, {69, "[Line: 1]"}}),
       Place({{0, "Security: 100   Time: 60 mins"}, {43, "[ANSI]"}, {69, "[F9]=Help"}})},
      {"error-free EMSI call, sysop next, AVATAR, node 3", 1,
       [] {
         SetRecWord(ThisHost().exitInfo, exitinfo::kSpeed, 2400);
         ThisHost().exitInfo[exitinfo::kErrorFree] = 1;
         SetRecString(ThisHost().modemConfig, kModemConfigSize, modemconfig::kErrorFreeText, 15, "/ARQ");
         ThisHost().exitInfo[exitinfo::kEmsiSession] = 1;
         ThisHost().exitInfo[exitinfo::kSysopNext] = 1;
         // FreshRecord leaves AnsiFlag set, so both the [ANSI] and the [AVT] tag are expected.
         ThisHost().info.AvatarFlag = true;
         ThisHost().info.NodeNumber = 3;
       },
       Place({{0, "Demo Caller of Somewhere at 2400/ARQ bps"}, {51, "[EMSI]"}, {58, "[PAGE ON]"}, {69, "[Line: 3]"}}),
       Place({{0, "Security: 100   Time: 60 mins"}, {38, "[SN]"}, {43, "[ANSI]"}, {50, "[AVT]"}, {69, "[F9]=Help"}})},
      {"error-free text without its slash; node 12; plain terminal", 1,
       [] {
         SetRecWord(ThisHost().exitInfo, exitinfo::kSpeed, 14400);
         ThisHost().exitInfo[exitinfo::kErrorFree] = 1;
         // This text has no slash and the row shows one added, while the /ARQ of the case above
         // keeps its own and gets no second.
         SetRecString(ThisHost().modemConfig, kModemConfigSize, modemconfig::kErrorFreeText, 15, "V42bis");
         ThisHost().info.AnsiFlag = false;
         ThisHost().info.NodeNumber = 12;
         // The largest 16-bit value must show as unsigned. The number is padded to six columns, so
         // its five digits leave one space and Time keeps its place.
         SetRecWord(ThisHost().exitInfo, exitinfo::kSecurity, 65535);
         SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 1000);
       },
       Place({{0, "Demo Caller of Somewhere at 14400/V42bis bps"}, {58, "[PAGE ON]"}, {69, "[Line:12]"}}),
       Place({{0, "Security: 65535 Time: 1000 mins"}, {69, "[F9]=Help"}})},
      {"RIP wins over ANSI", 1, [] { ThisHost().exitInfo[exitinfo::kRipFlag] = 1; },
       Place({{0, "Demo Caller of Somewhere at 0 bps"}, {58, "[PAGE ON]"}, {69, "[Line: 1]"}}),
       Place({{0, "Security: 100   Time: 60 mins"}, {43, "[RIP]"}, {69, "[F9]=Help"}})},
      {"paging off", 1, [] { WriteFile(ThisHost().info.SystemDir + "PageStat.RA", "2\r\n"); },
       Place({{0, "Demo Caller of Somewhere at 0 bps"}, {58, "[PAGE OFF]"}, {69, "[Line: 1]"}}),
       Place({{0, "Security: 100   Time: 60 mins"}, {43, "[ANSI]"}, {69, "[F9]=Help"}})},
      {"long name and place cut before [PAGE", 1,
       [] {
         // Name, " of " and place come to 35 + 4 + 25 = 64 characters. They are cut to 57, which
         // leaves column 57 blank before the tag at 58.
         SetText(exitinfo::kCallerName, 35, kLongName);
         SetText(exitinfo::kLocation, 25, kLongPlace);
       },
       Place({{0, (kLongName + " of " + kLongPlace).substr(0, 57)}, {58, "[PAGE ON]"}, {69, "[Line: 1]"}}),
       Place({{0, "Security: 100   Time: 60 mins"}, {43, "[ANSI]"}, {69, "[F9]=Help"}})},
      {"long name and place cut before [EMSI]", 1,
       [] {
         SetText(exitinfo::kCallerName, 35, kLongName);
         SetText(exitinfo::kLocation, 25, kLongPlace);
         // With the tag at column 51 the text is cut to 50 characters, again leaving one blank.
         ThisHost().exitInfo[exitinfo::kEmsiSession] = 1;
       },
       Place({{0, (kLongName + " of " + kLongPlace).substr(0, 50)},
              {51, "[EMSI]"},
              {58, "[PAGE ON]"},
              {69, "[Line: 1]"}}),
       Place({{0, "Security: 100   Time: 60 mins"}, {43, "[ANSI]"}, {69, "[F9]=Help"}})},
      {"caller's record", 2,
       [] {
         SetText(exitinfo::kVoicePhone, 15, "555-1234");
         SetText(exitinfo::kDataPhone, 15, "+44-20-7946-000");
         // Fifteen characters fill the field. After the eight of the label they end at column 22,
         // right against the text at 23.
         SetText(exitinfo::kLastTime, 5, "09:30");
         SetText(exitinfo::kLastDate, 8, "12-20-26");
         SetText(exitinfo::kFirstDate, 8, "01-15-90");
         // The record holds no age; the one on the row is worked out from this date and the
         // clock's day.
         SetText(exitinfo::kBirthDate, 8, "07-04-01");
         SetLong(exitinfo::kNoCalls, 42);
       },
       Place({{0, "Voice#: 555-1234"}, {22, "Last Call    : 09:30 on 20-Dec-26  First Call : 15-Jan-90"}}),
       Place({{0, "Data #: +44-20-7946-000"},
              {23, "Times Called : 42"},
              {47, "Age : 25"},
              {58, "Birthdate : 04-Jul-01"}})},
      {"transfers and flags", 3,
       [] {
         SetLong(exitinfo::kUploadsK, 1234);
         SetLong(exitinfo::kUploads, 5);
         SetLong(exitinfo::kDownloadsK, 99);
         SetLong(exitinfo::kDownloads, 7);
         // The lowest bit is shown leftmost: 0x01 gives X------- and 0x80 gives -------X.
         ThisHost().exitInfo[exitinfo::kFlagsA] = 0x01;
         ThisHost().exitInfo[exitinfo::kFlagsA + 1] = 0x80;
         ThisHost().exitInfo[exitinfo::kFlagsA + 2] = 0xFF;
         ThisHost().exitInfo[exitinfo::kFlagsA + 3] = 0x00;
       },
       Place({{0, "UpLoads: 1234k, 5 files"}, {32, "Downloads: 99k, 7 files"}}),
       Place({{0, "Flags: (A):X-------  (B):-------X  (C):XXXXXXXX  (D):--------"}})},
      {"the system with an event and a comment", 4,
       [] {
         SetText(exitinfo::kLastCaller, 35, "Grace Hopper");
         SetLong(exitinfo::kTotalCalls, 1000);
         ThisHost().exitInfo[exitinfo::kEventPending] = 1;
         SetText(exitinfo::kEventStart, 5, "03:00");
         ThisHost().exitInfo[exitinfo::kEventCode] = 5;
         SetText(exitinfo::kComment, 80, "  likes cats  ");
       },
       Place({{0, "Last Caller: Grace Hopper    Total System Calls : 1000"}, {67, "[Time:10:00]"}}),
       Place({{0, "Next Event: 03:00, errlvl: 5, Com: likes cats"}})},
      {"no event, a blank comment", 4,
       [] {
         // A value of 2 shows as no event although it is not zero, so the field cannot be tested
         // as a plain yes or no.
         ThisHost().exitInfo[exitinfo::kEventPending] = 2;
         // Once trimmed, the comment is empty, and its "Com:" label is left out with it.
         SetText(exitinfo::kComment, 80, "   ");
       },
       Place({{0, "Last Caller:     Total System Calls : 1"}, {67, "[Time:10:00]"}}),
       Place({{0, "Next Event: none, errlvl: 0"}})},
      {"messages", 5,
       [] {
         SetRecWord(ThisHost().exitInfo, exitinfo::kMsgsPosted, 12);
         SetLong(exitinfo::kLastRead, 3456);
         SetRecWord(ThisHost().exitInfo, exitinfo::kGroup, 2);
         SetLong(exitinfo::kCredit, 500);
         SetText(exitinfo::kHandle, 35, "Countess");
       },
       Place({{0, "Msgs posted    : 12"},
              {29, "Highread : 3456"},
              {65 - static_cast<int>(lang.size()), lang},
              {67, "Group : 2"}}),
       Place({{0, "Netmail credit : 500"}, {29, "Handle   : Countess"}})},
      {"the kit's own lines, centred", 6, [] {}, Place({{19, "Door built with the VESK kit, version 3.00"}}),
       Place({{17, "Status pages F1-F8, help F9, no status line F10"}})},
      {"no EMSI session", 7, [] {}, Place({{0, "No EMSI session on this call"}}), Place({})},
      {"EMSI texts, the last word of the second on the bottom row", 7,
       [] {
         ThisHost().exitInfo[exitinfo::kEmsiSession] = 1;
         SetText(exitinfo::kEmsiText1, 40, "ANSI,80,25");
         // The top row ends before the last word, which moves to the bottom row. The first text
         // shares that row, right-aligned to end at column 78: ten characters start at 69, the
         // five of the next case at 74.
         SetText(exitinfo::kEmsiText2, 40, "ZOC terminal v8");
       },
       Place({{0, "EMSI session: ZOC terminal"}}), Place({{0, "EMSI (cont.): v8"}, {69, "ANSI,80,25"}})},
      {"EMSI text of one word stays on the top row", 7,
       [] {
         ThisHost().exitInfo[exitinfo::kEmsiSession] = 1;
         SetText(exitinfo::kEmsiText1, 40, "VT100");
         SetText(exitinfo::kEmsiText2, 40, "ZOC");
       },
       Place({{0, "EMSI session: ZOC"}}), Place({{0, "EMSI (cont.):"}, {74, "VT100"}})},
      {"empty bars", 8, [] {}, Place({}), Place({})},
      {"help", 9, [] {}, Place({{0, "Alt-H hang up  Alt-L lock out  Alt-J DOS shell  Alt-S security  Alt-O paging"}}),
       Place({{0, "Alt-N sysop next  Alt-G noise  Alt-Q quit  Alt-F1..F10 macros  Up/Down time"}})},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.what);
    FreshRecord();
    // This has to follow FreshRecord, which would otherwise undo the case's changes.
    c.setup();
    // Adding 10 asks for a redraw. Neighbouring cases often use the same page, and a plain code
    // for a page already shown draws nothing.
    DoorStatusLine(static_cast<uint8_t>(c.page + 10));
    EXPECT_EQ(StatusPage(), c.page);
    EXPECT_EQ(Row(24), c.top);
    EXPECT_EQ(Row(25), c.bottom);
    EXPECT_EQ(OtherAttrs(24, kStatus), "");
    EXPECT_EQ(OtherAttrs(25, kStatus), "");
    EXPECT_EQ(TakeSent(), "");  // the sysop's alone
  }
}

TEST_F(StatusLine, WantsChatIsHighlightedOnPageOne) {
  ThisHost().exitInfo[exitinfo::kWantsChat] = 1;
  DoorStatusLine(1);
  EXPECT_EQ(Row(25).substr(56, 12), "[WANTS CHAT]");
  // The tag is at columns 56-67 counted from 0, which are 57-68 for the attribute check.
  EXPECT_EQ(OtherAttrs(25, kHighlight, 57, 68), "");
  EXPECT_EQ(OtherAttrs(25, kStatus, 1, 56), "");
  EXPECT_EQ(Row(25).substr(69), "[F9]=Help  ");
  DoorStatusLine(12);  // other pages do not show it
  EXPECT_EQ(Row(25).find("WANTS"), std::string::npos);
}

TEST_F(StatusLine, ColoursComeFromTheHost) {
  ThisHost().hostConfig[hostconfig::kStatusText] = 14;
  ThisHost().hostConfig[hostconfig::kStatusBack] = 1;
  ThisHost().hostConfig[hostconfig::kStatusHighText] = 12;
  ThisHost().hostConfig[hostconfig::kStatusHighBack] = 2;
  ThisHost().exitInfo[exitinfo::kWantsChat] = 1;
  KitOutput.screen.CurrentAttr = 0x2A;
  DoorStatusLine(1);
  EXPECT_EQ(CellAttr(1, 24), 0x1E);
  // The background goes into bits 4-6, and the highlight also gets blink: 0x80 + 0x20 + 0x0C =
  // 0xAC. The normal colours above have no blink, so 1 and 14 give 0x1E.
  EXPECT_EQ(CellAttr(57, 25), 0xAC);
  EXPECT_EQ(KitOutput.screen.CurrentAttr, 0x2A);  // the writer's colour is left alone
}

TEST_F(StatusLine, PageTenBlanksTheRowsOnceAndFreesThem) {
  DoorStatusLine(3);
  DoorStatusLine(10);
  EXPECT_EQ(Row(24), Place({}));
  EXPECT_EQ(OtherAttrs(24, 7), "");
  EXPECT_EQ(OtherAttrs(25, 7), "");
  EXPECT_EQ(LocalScreen.winBottom, 25);
  // Shown again, forced or not, it writes nothing.
  Scribble(25);
  // The rows belong to the text window by now, so blanking them again would wipe what was written
  // there.
  DoorStatusLine(20);
  DoorStatusLine(10);
  EXPECT_EQ(Row(25), std::string(80, '#'));
}

TEST_F(StatusLine, OnlyPagesOneToTenAreDrawn) {
  DoorStatusLine(2);
  Scribble(24);
  // 0 and 21 lie just outside the codes 1-20. 2 is valid, but it is the page already shown and
  // asks for no redraw.
  for (uint8_t p : std::initializer_list<uint8_t>{0, 2, 21, 99, 255}) {
    DoorStatusLine(p);
    EXPECT_EQ(StatusPage(), 2) << int(p);
    EXPECT_EQ(Row(24), std::string(80, '#')) << int(p);
  }
  DoorStatusLine(12);  // forced: drawn again
  EXPECT_EQ(Row(24).substr(0, 7), "Voice#:");
}

// The kit's own callers say "show" or "redraw"; the door's page codes say the
// same with 1-10 and 11-20. Both ways draw alike, case for case.
TEST_F(StatusLine, ShowAndRedrawDrawAsTheDoorsPageCodes) {
  // shown is the page before the request; drawn and pageAfter tell whether row 24 changed and
  // which page is current afterwards.
  struct Case {
    uint8_t shown;
    bool redraw;
    uint8_t page;
    bool drawn;
    uint8_t pageAfter;
  };
  // A redraw of page 11 becomes door code 21 and is refused both ways. A redraw of page 0 becomes
  // code 10, so from a shown page of 0 it blanks the rows and ends on page 10. From page 10 itself
  // the same request draws nothing.
  const Case cases[] = {{2, false, 2, false, 2}, {2, true, 2, true, 2},    {2, false, 3, true, 3},
                        {2, true, 5, true, 5},   {2, false, 10, true, 10}, {2, true, 10, true, 10},
                        {2, false, 0, false, 2}, {2, false, 21, false, 2}, {2, true, 11, false, 2},
                        {0, true, 0, true, 10},  {10, true, 10, false, 10}};
  for (const Case& c : cases) {
    for (const bool doorCode : {false, true}) {
      // Going back to 10 first makes the next call a real change of page, even when the last pass
      // ended on the same one.
      StatusPage() = 10;
      if (c.shown >= 1 && c.shown <= 9) DoorStatusLine(c.shown);
      // Pages 1-9 were drawn just above, while 0 and 10 are simply assigned: code 0 is ignored and
      // 10 would have nothing to draw.
      StatusPage() = c.shown;
      Scribble(24);
      if (doorCode) {
        DoorStatusLine(static_cast<uint8_t>(c.redraw ? c.page + 10 : c.page));
      } else if (c.redraw) {
        RedrawStatusPage(ThisSession(), c.page);
      } else {
        ShowStatusPage(ThisSession(), c.page);
      }
      const std::string where = std::to_string(c.shown) + (c.redraw ? " redraw " : " show ") + std::to_string(c.page) +
                                (doorCode ? " as the door's code" : "");
      EXPECT_EQ(Row(24) != std::string(80, '#'), c.drawn) << where;
      EXPECT_EQ(StatusPage(), c.pageAfter) << where;
    }
  }
}

TEST_F(StatusLine, ShownPageKeepsTheCursorAboveIt) {
  // The cursor starts on a row the page is about to take. Showing the page moves it up to row 23,
  // the new bottom, and keeps its column.
  ConsoleGotoXY(17, 25);
  DoorStatusLine(1);
  EXPECT_EQ(LocalScreen.winBottom, 23);
  EXPECT_EQ(ConsoleWhereX(), 17);
  EXPECT_EQ(ConsoleWhereY(), 23);
  // Text written now scrolls above the status rows.
  const std::string top = Row(24);
  // Thirty line ends are more than the 23 rows of the window, so the text has to scroll, and row
  // 24 shows whether the scrolling stayed above it.
  for (int i = 0; i < 30; ++i) ConsoleWriteText("scrolling\r\n", 7);
  EXPECT_EQ(Row(24), top);
  // This position is inside both the short and the full window, so hiding the page must not move
  // the cursor.
  ConsoleGotoXY(5, 20);
  DoorStatusLine(10);
  EXPECT_EQ(ConsoleWhereX(), 5);
  EXPECT_EQ(ConsoleWhereY(), 20);
}

TEST_F(StatusLine, FunctionKeysChooseThePageUnlessLocked) {
  struct Case {
    uint8_t from, key;  // F1 is 59
    bool locked;
    uint8_t page;
    std::string top;
  };
  // The page is the key's code less 58: 62 gives page 4 and 68 gives page 10, which blanks the
  // row. With the lock on, the marks remain and so does the page.
  const Case cases[] = {
      {10, 59, false, 1, "Demo Caller of"}, {10, 62, false, 4, "Last Caller:"}, {10, 67, false, 9, "Alt-H hang up"},
      {3, 68, false, 10, "            "},   {10, 60, true, 10, "############"}, {2, 59, true, 2, "############"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The redraw form puts the starting page up even when the case before ended on it. For page 10
    // that writes only if another page was showing.
    DoorStatusLine(static_cast<uint8_t>(c.from + 10));
    Scribble(24);
    ThisSession().statusLine.StatusLocked = c.locked;
    Press(c.key);
    // The lock is session state and would otherwise carry over into the next case.
    ThisSession().statusLine.StatusLocked = false;
    EXPECT_EQ(StatusPage(), c.page);
    EXPECT_EQ(Row(24).substr(0, c.top.size()), c.top);
    EXPECT_FALSE(DoorKeyPressed());  // nothing for the door
    EXPECT_EQ(TakeSent(), "");
  }
  // The key of the page shown draws it again.
  DoorStatusLine(1);
  Scribble(24);
  Press(59);
  EXPECT_EQ(Row(24).substr(0, 14), "Demo Caller of");
}

TEST_F(StatusLine, TimeFieldFollowsTheTimeAtOnce) {
  DoorStatusLine(1);
  DoorAdjustTime(5);
  EXPECT_EQ(Row(25).substr(0, 32), "Security: 100   Time: 65 mins   ");
  DoorAdjustTime(-60);
  // 65 - 60 leaves 5. The new text is one character shorter than the old, so the trailing blanks
  // prove that nothing of "65 mins" stays behind.
  EXPECT_EQ(Row(25).substr(0, 32), "Security: 100   Time: 5 mins    ");
  EXPECT_EQ(OtherAttrs(25, kStatus), "");
  // Another page is left alone.
  DoorStatusLine(2);
  const std::string bottom = Row(25);
  DoorAdjustTime(3);
  EXPECT_EQ(Row(25), bottom);
  EXPECT_EQ(TakeSent(), "");
}

TEST_F(StatusLine, EachMinuteRedrawsThePage) {
  for (uint8_t page : std::initializer_list<uint8_t>{1, 3}) {
    SCOPED_TRACE(int(page));
    DoorStatusLine(page);
    const std::string top = Row(24);
    Scribble(24);
    // 1092 * 55 + 100 is 60160, just over a minute in milliseconds, so one minute is counted off
    // in each pass.
    DoorDelay(1092 * 55 + 100);
    EXPECT_EQ(Row(24), top);
  }
  // Two passes of one minute each bring the caller's 60 minutes to 58.
  EXPECT_EQ(RecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft), 58);
}

TEST_F(StatusLine, WantsChatAppearsWithTheRefreshButOnlyARedrawRemovesIt) {
  DoorStatusLine(1);
  ThisHost().exitInfo[exitinfo::kWantsChat] = 1;
  DoorCheckSession();
  EXPECT_EQ(Row(25).substr(56, 12), "[WANTS CHAT]");
  EXPECT_EQ(CellAttr(57, 25), kHighlight);
  ThisHost().exitInfo[exitinfo::kWantsChat] = 0;
  // The refresh writes the tag while the flag is set and leaves those columns alone otherwise, so
  // the old tag stays until the whole row is drawn again.
  DoorCheckSession();
  EXPECT_EQ(Row(25).substr(56, 12), "[WANTS CHAT]");
  DoorStatusLine(11);
  EXPECT_EQ(Row(25).substr(56, 12), std::string(12, ' '));
}

TEST_F(StatusLine, ClockOnPageFourMovesOncePerMinute) {
  ThisSession().keys.MinutesFrozen = true;  // no minute redraws: only the refresh writes
  DoorStatusLine(4);
  // Lets a refresh that is already due happen before the marks are placed.
  DoorCheckSession();
  struct Step {
    const char* what;
    void (*act)();
    std::string clock;  // at column 67 of row 24
  };
  // 30 seconds leave the marks in place; 31 more make 61 and the clock moves from 10:00 to 10:01.
  // The last step puts the remembered tick ahead of the current count, as when the count starts
  // again at midnight. The clock must then be written at once and not wait for the count to catch
  // up, and as no time has passed it still reads 10:01.
  const Step steps[] = {
      {"half a minute", [] { ClockAdvanceMs(30000); }, "XXXXXXXXXXXX"},
      {"past a minute", [] { ClockAdvanceMs(31000); }, "[Time:10:01]"},
      {"count below the last (midnight)", [] { ThisSession().statusLine.ClockTick = TickCount() + 5; }, "[Time:10:01]"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Columns 68-79 counted from 1 are the twelve cells that substr(67, 12) reads below.
    for (int c = 68; c <= 79; ++c) ConsolePutCell(c, 24, Cell{'X', kStatus});
    ConsolePutCell(1, 24, Cell{'#', kStatus});
    s.act();
    DoorCheckSession();
    EXPECT_EQ(Row(24).substr(67, 12), s.clock);
    EXPECT_EQ(CellChar(1, 24), '#');  // the rest of the page is not redrawn
  }
  EXPECT_EQ(OtherAttrs(24, kStatus), "");
  ThisSession().keys.MinutesFrozen = false;
}

// The age is the difference in years, less one until the birthday has come: someone born in July
// 1985 is 40 on 3 July 2026 and 41 in December. Blanks may stand for leading zeros. Input that is
// not a date gives 0, which is also the age of a child under one, so the result alone cannot tell
// them apart.
TEST(CallerAge, FromTheBirthDateAndToday) {
  struct Case {
    const char* birth;
    int year, month, day;  // today
    int age;
  };
  // A birth date that would fall after today moves back a century: on 21 December 2026, "12-22-26"
  // means 1926 and gives 99, while "12-21-26" means that same day and gives 0.
  const Case cases[] = {
      // Born in this century.
      {"07-04-01", 2026, 12, 21, 25},
      {"07-04-01", 2026, 3, 1, 24},
      {"12-21-00", 2026, 12, 21, 26},
      {"12-22-00", 2026, 12, 21, 25},
      {"12-20-00", 2026, 12, 21, 26},
      {"01-01-25", 2026, 1, 1, 1},
      {"01-01-26", 2026, 12, 21, 0},
      {" 7- 4-01", 2026, 12, 21, 25},
      // A two-digit year above today's is in the 1900s.
      {"01-01-30", 2026, 12, 21, 96},
      {"07-04-85", 2026, 12, 21, 41},
      {"07-04-85", 2026, 7, 3, 40},
      {"03-15-99", 2026, 12, 21, 27},
      {"12-31-27", 2026, 12, 21, 98},
      // Today's two digits: born today in this century, or a day later in the last.
      {"12-21-26", 2026, 12, 21, 0},
      {"12-22-26", 2026, 12, 21, 99},
      // The window moves with today.
      {"06-01-29", 2031, 6, 1, 2},
      {"06-01-35", 2031, 6, 1, 96},
      {"02-29-96", 2000, 2, 28, 3},
      // Not a date.
      {"13-01-00", 2026, 12, 21, 0},
      {"00-10-00", 2026, 12, 21, 0},
      {"01-32-00", 2026, 12, 21, 0},
      {"01-00-00", 2026, 12, 21, 0},
      {"", 2026, 12, 21, 0},
      {"ab-cd-ef", 2026, 12, 21, 0},
      {"01-01--5", 2026, 12, 21, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CallerAge(c.birth, c.year, c.month, c.day), c.age)
        << c.birth << " on " << c.year << "-" << c.month << "-" << c.day;
}

// The page takes today from the clock: the same record shows the age of that day.
TEST_F(StatusLine, TheAgeOnPageTwoFollowsTheClock) {
  struct Case {
    int year, month, day;
    const char* age;
  };
  // 2026 less 1965 is 61 with the birthday past. On 1 January 2031 it is still to come, so 66
  // becomes 65, and 3 July 2065 is the day before the hundredth, which gives 99.
  for (const Case& c : {Case{2026, 12, 21, "Age : 61"}, Case{2031, 1, 1, "Age : 65"}, Case{2065, 7, 3, "Age : 99"}}) {
    SCOPED_TRACE(c.age);
    ClockUseManual(10UL * 3600 * 1000, c.year, c.month, c.day);
    FreshRecord();
    SetText(exitinfo::kBirthDate, 8, "07-04-65");
    // Page 2 is still showing after the first pass, so only the redraw code makes it take the new
    // date.
    DoorStatusLine(12);
    // The expected text is padded to the eleven columns before "Birthdate" at 58, so stray
    // characters after the age would fail.
    EXPECT_EQ(Row(25).substr(47, 11), (c.age + std::string(11, ' ')).substr(0, 11));
  }
}

}  // namespace
