/*
 * Composes the two-row status line from the exit record and the host's configuration and writes it
 * to the screen. A page's two texts are built first, then drawn in full together with the window
 * change, and the page number is kept in the exit record. After that StatusLineRefresh rewrites
 * only the minutes, the chat flag or the clock, by comparing with what the session remembers as
 * shown. The page builders and the refresh use the same columns, so a change to a page's layout
 * has to be made in both.
 */
#include "kit/session/status_line.h"

#include <string>
#include <string_view>

#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/embedded_codes.h"
#include "kit/output/kit_log.h"
#include "kit/output/prompt_texts.h"
#include "kit/output/screen_writer.h"
#include "kit/session/key_state.h"
#include "kit/session/node_activity.h"
#include "kit/session/session.h"
#include "platform/clock.h"
#include "platform/console.h"

// Forgets only what the refresh remembers as shown; neither the screen nor the page number
// changes.
void ResetStatusLine(Session& session) { session.statusLine = StatusLineState{}; }

namespace {

constexpr size_t kRowWidth = 80;
constexpr int kTopRow = 23;  // 0-based rows of the status line
constexpr int kBottomRow = 24;
constexpr int kTimeColumn = 22;  // "Security: " + 5 + " Time: "
// Clear of its neighbours on page 1: "[AVT]" ends at column 54, the 12 characters of the flag fill
// 56 to 67, and "[F9]=Help" starts at 69.
constexpr int kChatColumn = 56;
// Has to equal the width SystemPage pads to before it adds the clock, or a refresh would draw a
// second clock beside the first.
constexpr int kClockColumn = 67;
constexpr uint8_t kForcedPageOffset = 10;  // DoorStatusLine(p + 10): page p, drawn again

// The fixed texts of pages 6, 7 and 9 are kept scrambled, so that they do not
// stand in the program file as plain text: byte i is stored XOR (5Ch + 7i).
constexpr char kKitLine[] =
    "\x18\x0C\x05\x03\x58\x1D\xF3\xE4\xF8\xEF\x82\xDE\xD9\xC3\xD6\xE5"
    "\xB8\xBB\xBF\xC1\xBE\xAA\xA5\xB6\x24\x60\x7B\x6D\x0C\x07\x58\x50"
    "\x4E\x30\x23\x3E\x36\x7F\x55\x43\x44\x4B";
constexpr char kPagesLine[] =
    "\x0F\x17\x0B\x05\x0D\x0C\xA6\xFD\xF5\xFC\xC7\xDA\x90\xF1\x8F\xE8"
    "\x8A\xEB\xF6\xC1\x80\x8A\x9A\x8D\x24\x4D\x2B\x35\x00\x49\x41\x15"
    "\x4F\x37\x2B\x25\x2D\x2C\x46\x01\x1D\x15\xE7\xA9\xD6\xA6\xAE";
constexpr char kNoEmsi[] =
    "\x12\x0C\x4A\x34\x35\x2C\xCF\xAD\xE7\xFE\xD1\xDA\xD9\xD8\xD0\xE5"
    "\xA3\xBD\xFA\x95\x80\x86\x85\xDD\x67\x6A\x7E\x75";
constexpr char kEmsiFirst[] = "\x19\x2E\x39\x38\x58\x0C\xE3\xFE\xE7\xF2\xCD\xC7\x8A\x97";
constexpr char kEmsiMore[] = "\x19\x2E\x39\x38\x58\x57\xE5\xE2\xFA\xEF\x8C\x80\x8A\x97";
constexpr char kHelpFirst[] =
    "\x1D\x0F\x1E\x5C\x30\x5F\xEE\xEC\xFA\xFC\x82\xDC\xC0\x97\x9E\x84"
    "\xA0\xA7\xF7\xAD\xC8\x83\x99\x9E\x6F\x2B\x7D\x6C\x54\x07\x0E\x74"
    "\x50\x37\x67\x1B\x78\x1B\x29\x3E\x54\x08\xEA\xEC\xFC\xFB\xBE\x85"
    "\xED\xDF\xCE\xEC\x9B\xEF\xA5\xB8\x87\x9E\x80\x90\x74\x7E\x2E\x35"
    "\x5D\x4F\x5E\x1C\x77\x1F\x36\x2C\x33\x32\x0C\x0E";
constexpr char kHelpSecond[] =
    "\x1D\x0F\x1E\x5C\x36\x5F\xF5\xF4\xE7\xF4\xD2\x89\xDE\xD2\xC6\xB1"
    "\xEC\xF3\x9B\x8D\x9C\xC2\xB1\xDD\x6A\x64\x7B\x6A\x45\x07\x0E\x74"
    "\x50\x37\x67\x00\x78\x2E\x13\x04\x00\x5B\xA2\xC8\xFC\xE3\xB3\xE3"
    "\x9D\x9D\x94\x87\xF9\xFF\xF6\xB0\x85\x88\x80\x96\x73\x27\x2E\x40"
    "\x6C\x0C\x6E\x5E\x4F\x51\x66\x39\x3D\x36\x07";

// N counts the literal's closing zero, hence N - 1. The length is passed on so that a zero byte
// among the scrambled ones could not end the text early.
template <size_t N>
std::string Unscramble(const char (&bytes)[N]) {
  std::string text(bytes, N - 1);
  // The key is cut to a byte, so it wraps: at i = 23 it is 253, at i = 24 it is 260 - 256 = 4.
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char>(static_cast<uint8_t>(text[i]) ^ static_cast<uint8_t>(0x5C + 7 * i));
  return text;
}

// Every intermediate text of a page is held to the width of a row.
std::string Row(std::string_view text) { return CutText(text, kRowWidth); }
// t padded on the right to n (a longer t stays whole).
std::string R(std::string_view t, int n) { return Row(PadRightSpaces(t, n)); }
std::string Cut(std::string_view t, size_t n) { return CutText(t, n); }
std::string N(int32_t v) { return NumToText(v); }

// The fields of the host's exit record (EXITINFO.BBS) the pages show.
std::string ExitText(const HostSession& h, size_t offset) { return RecString(h.exitInfo, kExitInfoSize, offset); }
std::string D(const HostSession& h, size_t offset) { return FormatDate(ExitText(h, offset), 4); }
uint16_t ExitWord(const HostSession& h, size_t offset) { return RecWord(h.exitInfo, offset); }
int32_t ExitLong(const HostSession& h, size_t offset) { return RecLong(h.exitInfo, offset); }
bool ExitFlag(const HostSession& h, size_t offset) { return h.exitInfo[offset] != 0; }
bool WantsChat(const HostSession& h) { return ExitFlag(h, exitinfo::kWantsChat); }
// The page shown, kept in the exit record so that the host gets it back.
uint8_t& PageShown(HostSession& h) { return h.exitInfo[exitinfo::kStatusPage]; }
uint8_t PageShown(const HostSession& h) { return h.exitInfo[exitinfo::kStatusPage]; }

// Pads so that the middle falls on column 40: a text of 42 characters gets 40 - 21 = 19 spaces.
// The text may have at most 81 characters, as beyond that the count turns negative and the cast
// makes it huge.
std::string Centred(std::string_view text) {
  return std::string(static_cast<size_t>(40 - static_cast<int>(text.size() / 2)), ' ') + std::string(text);
}

// The fixed width of 10 lets a refresh cover the old number: "9 mins " is padded over what "100
// mins " left behind.
std::string MinutesField(const HostSession& h) { return R(N(MinutesLeft(h)) + " mins ", 10); }
std::string ClockField() { return "[Time:" + TimeText(false, false) + "]"; }

// Each tag has a fixed column, reached by cutting the text so far and then padding it: "[EMSI]" at
// 51, "[PAGE ...]" at 58, "[Line:..]" at 69. A long name or location therefore loses its end, and
// the tags stay in place.
void CallerAndConnection(const HostSession& h, std::string& a, std::string& b) {
  a = Row(ExitText(h, exitinfo::kCallerName) + " of " + ExitText(h, exitinfo::kLocation) + " at " +
          N(ExitWord(h, exitinfo::kSpeed)));
  if (ExitFlag(h, exitinfo::kErrorFree)) {
    const std::string suffix = RecString(h.modemConfig, kModemConfigSize, modemconfig::kErrorFreeText);
    // The slash is added only where the configured text lacks it: both "ARQ" and "/ARQ" give
    // "9600/ARQ bps".
    a = Row(a + (suffix.empty() || suffix[0] != '/' ? "/" : "") + suffix);
  }
  a = Row(a + " bps");
  if (ExitFlag(h, exitinfo::kEmsiSession)) a = Row(R(Cut(a, 50), 51) + "[EMSI]");
  a = Row(R(Cut(a, 57), 58) + "[PAGE " + (DoorSysopAvailable() ? "ON" : "OFF") + "]");
  a = Row(R(a, 69) + "[Line:" + PadLeftSpaces(N(h.info.NodeNumber), 2) + "]");

  // Padding the level to 5 puts the minutes at kTimeColumn, where the refresh overwrites them.
  b = Row("Security: " + R(N(ExitWord(h, exitinfo::kSecurity)), 5) + " Time: " + N(MinutesLeft(h)) + " mins ");
  if (ExitFlag(h, exitinfo::kSysopNext)) b = Row(R(b, 38) + "[SN]");
  if (ExitFlag(h, exitinfo::kRipFlag)) {
    b = Row(R(b, 43) + "[RIP]");
  } else if (h.info.AnsiFlag) {
    b = Row(R(b, 43) + "[ANSI]");
    if (h.info.AvatarFlag) b = Row(R(b, 50) + "[AVT]");
  }
  b = Row(R(b, 69) + "[F9]=Help");
}

void CallerRecord(const HostSession& h, std::string& a, std::string& b) {
  // The phone part is padded to 22 but cut only at 29, so numbers of up to 14 digits keep the next
  // column still and longer ones push it right by at most 7.
  a = Row(Cut(R("Voice#: " + ExitText(h, exitinfo::kVoicePhone), 22), 29) +
          "Last Call    : " + ExitText(h, exitinfo::kLastTime) + " on " + D(h, exitinfo::kLastDate) +
          "  First Call : " + D(h, exitinfo::kFirstDate));
  b = Row(Cut(R("Data #: " + ExitText(h, exitinfo::kDataPhone), 22), 29) +
          "Times Called : " + N(ExitLong(h, exitinfo::kNoCalls)));
  const LocalDateTime now = NowLocal();
  const std::string birth = ExitText(h, exitinfo::kBirthDate);
  b = Row(R(b, 47) + "Age : " + N(CallerAge(birth, now.year, now.month, now.day)));
  b = Row(R(b, 58) + "Birthdate : " + D(h, exitinfo::kBirthDate));
}

void Transfers(const HostSession& h, std::string& a, std::string& b) {
  a = Row(
      R("UpLoads: " + N(ExitLong(h, exitinfo::kUploadsK)) + "k, " + N(ExitLong(h, exitinfo::kUploads)) + " files", 32) +
      "Downloads: " + N(ExitLong(h, exitinfo::kDownloadsK)) + "k, " + N(ExitLong(h, exitinfo::kDownloads)) + " files");
  b = "Flags: (A):" + DoorFlagText(h.exitInfo[exitinfo::kFlagsA]) +
      "  (B):" + DoorFlagText(h.exitInfo[exitinfo::kFlagsA + 1]) +
      "  (C):" + DoorFlagText(h.exitInfo[exitinfo::kFlagsA + 2]) +
      "  (D):" + DoorFlagText(h.exitInfo[exitinfo::kFlagsA + 3]);
  b = Row(b);
}

void SystemPage(const HostSession& h, std::string& a, std::string& b) {
  a = Row("Last Caller: " + ExitText(h, exitinfo::kLastCaller) +
          "    Total System Calls : " + N(ExitLong(h, exitinfo::kTotalCalls)));
  a = Row(R(a, 67) + ClockField());
  // Only the value 1 counts as a pending event; with anything else the stored start time and code
  // are not shown.
  if (h.exitInfo[exitinfo::kEventPending] == 1) {
    b = Row("Next Event: " + ExitText(h, exitinfo::kEventStart) + ", " +
            "errlvl: " + N(h.exitInfo[exitinfo::kEventCode]));
  } else {
    b = "Next Event: none, errlvl: 0";
  }
  const std::string comment = Trim(ExitText(h, exitinfo::kComment));
  if (!comment.empty()) b = Row(b + ", Com: " + comment);
}

void Messages(const HostSession& h, std::string& a, std::string& b) {
  a = Row(R("Msgs posted    : " + N(ExitWord(h, exitinfo::kMsgsPosted)), 29) +
          "Highread : " + N(ExitLong(h, exitinfo::kLastRead)));
  const std::string language = LanguageRecordName();
  // Right-aligns the language name to end at column 64: a name of 7 characters is preceded by
  // padding to 58. The group then always has its place at 67.
  a = Row(R(a, 65 - static_cast<int>(language.size())) + language);
  a = Row(R(a, 67) + "Group : " + N(ExitWord(h, exitinfo::kGroup)));
  b = Row(R("Netmail credit : " + N(ExitLong(h, exitinfo::kCredit)), 29) +
          "Handle   : " + ExitText(h, exitinfo::kHandle));
}

void Emsi(const HostSession& h, std::string& a, std::string& b) {
  b.clear();
  if (!ExitFlag(h, exitinfo::kEmsiSession)) {
    a = Unscramble(kNoEmsi);
    return;
  }
  const std::string second = ExitText(h, exitinfo::kEmsiText2);
  a = Row(Unscramble(kEmsiFirst) + second);
  // A long second text goes on with its last word on the bottom row.
  if (second.find(' ') != std::string::npos) {
    // The split does not depend on length: a second text "AB CD EF" leaves "AB CD " above and
    // moves "EF" below. The row was cut to 80 beforehand, so the word moved is the last one that
    // still fitted.
    const size_t space = a.rfind(' ');
    if (space != std::string::npos) {
      b = a.substr(space + 1);
      a.erase(space + 1);
    }
  }
  const std::string first = ExitText(h, exitinfo::kEmsiText1);
  b = Row(Unscramble(kEmsiMore) + b);
  // The first text is right-aligned to end at column 78; if the row is already longer than the
  // padding, it simply follows on.
  b = Row(R(b, 79 - static_cast<int>(first.size())) + first);
}

// A page without a case, such as kNoStatusLine, leaves both texts empty; DrawStatusPage pads them
// to full rows, which wipes the old status line.
void PageTexts(const HostSession& h, uint8_t p, std::string& a, std::string& b) {
  a.clear();
  b.clear();
  switch (p) {
    case 1: CallerAndConnection(h, a, b); break;
    case 2: CallerRecord(h, a, b); break;
    case 3: Transfers(h, a, b); break;
    case 4: SystemPage(h, a, b); break;
    case 5: Messages(h, a, b); break;
    case 6:
      a = Row(Centred(Unscramble(kKitLine)));
      b = Row(Centred(Unscramble(kPagesLine)));
      break;
    case 7: Emsi(h, a, b); break;
    case 8:
      a = "   ";
      b = "   ";
      break;
    case 9:
      a = Unscramble(kHelpFirst);
      b = Unscramble(kHelpSecond);
      break;
    default: break;
  }
}

// Leaves the highlight colour set in CurrentAttr. Both callers save the attribute first and put it
// back when they are done.
void PutChatFlag(const HostSession& h) {
  KitOutput.screen.CurrentAttr = StatusHighlightColor(h);
  PutTextAt(kChatColumn, kBottomRow, "[WANTS CHAT]");
}

}  // namespace

// The colours are the host's configuration's (CONFIG.RA).
uint8_t StatusLineColor(const HostSession& h) {
  // A text-mode attribute, background in the high four bits. With the defaults from start-up,
  // background 7 and text 0, this is 7 * 16 + 0 = 112.
  return static_cast<uint8_t>(h.hostConfig[hostconfig::kStatusBack] * 16 + h.hostConfig[hostconfig::kStatusText]);
}

uint8_t StatusHighlightColor(const HostSession& h) {
  // The added 128 sets the attribute's top bit, which is blinking in text mode. It leaves room for
  // backgrounds 0 to 7 only; a higher one would overflow the byte.
  return static_cast<uint8_t>(h.hostConfig[hostconfig::kStatusHighBack] * 16 +
                              h.hostConfig[hostconfig::kStatusHighText] + 128);
}

// The record holds the year in two digits: the birth is the latest date with
// them that is not after today, so a year above this one's two digits is in
// the century before.
int CallerAge(std::string_view date, int todayYear, int todayMonth, int todayDay) {
  // Reads month, day and year at offsets 0, 3 and 6. A part beyond the end counts as 0, so an
  // empty or short date fails the month or day check below and gives age 0.
  auto part = [&](size_t at) { return at < date.size() ? TextToNum(date.substr(at, 2)) : 0; };
  const int32_t month = part(0), day = part(3), year = part(6);
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || year > 99) return 0;
  const bool birthdayPassed = todayMonth > month || (todayMonth == month && todayDay >= day);
  int born = todayYear - todayYear % 100 + year;
  // On 10 May 2024, "03-01-80" first gives 2080 and becomes 1980, age 44. "06-15-24" gives 2024
  // with the birthday still to come, so it becomes 1924 and the age is 2024 - 1924 - 1 = 99.
  if (born > todayYear || (born == todayYear && !birthdayPassed)) born -= 100;
  return todayYear - born - (birthdayPassed ? 0 : 1);
}

namespace {

// Page 1 to 10: the rows, the colours and the window.
void DrawStatusPage(HostSession& h, uint8_t p) {
  std::string a, b;
  PageTexts(h, p, a, b);
  const uint8_t saved = KitOutput.screen.CurrentAttr;
  KitOutput.screen.CurrentAttr = p == kNoStatusLine ? 7 : StatusLineColor(h);
  // When the line is off and stays off, the two bottom rows belong to the door's own screen and
  // must not be blanked.
  if (!(p == kNoStatusLine && PageShown(h) == kNoStatusLine)) {
    PutTextAt(0, kTopRow, PadRightSpaces(Row(a), kRowWidth));
    PutTextAt(0, kBottomRow, PadRightSpaces(Row(b), kRowWidth));
  }
  // Drawn after the rows, since the padded bottom row would otherwise cover it.
  if (p == kCallerPage && WantsChat(h)) PutChatFlag(h);
  KitOutput.screen.CurrentAttr = saved;
  // The window changes; the cursor keeps its place on the screen.
  int x = ConsoleWhereX();
  int y = ConsoleWhereY();
  if (p == kNoStatusLine) {
    ConsoleSetWindow(1, 1, 80, 25);
  } else {
    // Window coordinates count from 1: rows 1 to 23 are the door's, which keeps its scrolling off
    // the two status rows. A cursor that stood on row 24 or 25 is moved up to 23.
    ConsoleSetWindow(1, 1, 80, 23);
    if (y > 23) y = 23;
  }
  ConsoleGotoXY(x, y);
  // Stored last, because the test above needs the page that was shown before this call.
  PageShown(h) = p;
}

}  // namespace

// Draws only on a real change of page. Page 0 and numbers above kNoStatusLine are ignored, so the
// record never receives them from here.
void ShowStatusPage(Session& session, uint8_t page) {
  if (page == PageShown(session.host) || page < 1 || page > kNoStatusLine) return;
  DrawStatusPage(session.host, page);
}

// Unlike ShowStatusPage it also draws the page already shown, as is needed after the screen was
// overwritten. Page 0, which a zeroed exit record holds, means no status line.
void RedrawStatusPage(Session& session, uint8_t page) {
  if (page == 0) page = kNoStatusLine;
  if (page > kNoStatusLine) return;
  DrawStatusPage(session.host, page);
}

void RedrawShownStatusPage(Session& session) { RedrawStatusPage(session, PageShown(session.host)); }

// The door program names no session: the one this process runs.
void DoorStatusLine(uint8_t p) {
  Session& session = ThisSession();
  if (p == PageShown(session.host)) return;
  // For example 13 redraws page 3 even if it is showing, while a plain 3 would then do nothing.
  // Values past the forced range go to ShowStatusPage, which ignores them.
  if (p > kForcedPageOffset && p <= kForcedPageOffset + kNoStatusLine) {
    RedrawStatusPage(session, static_cast<uint8_t>(p - kForcedPageOffset));
  } else {
    ShowStatusPage(session, p);
  }
}

void StatusLineRefresh(Session& session) {
  const HostSession& h = session.host;
  StatusLineState& shown = session.statusLine;
  const uint8_t saved = KitOutput.screen.CurrentAttr;
  // Called again and again, so it writes only when the minutes or the flag differ from what was
  // last drawn.
  if (PageShown(h) == kCallerPage && (MinutesLeft(h) != shown.ShownTimeLeft || WantsChat(h) != shown.ShownWantsChat)) {
    KitOutput.screen.CurrentAttr = StatusLineColor(h);
    PutTextAt(kTimeColumn, kBottomRow, MinutesField(h));
    // A flag that went off stays shown until the next full redraw.
    if (WantsChat(h)) PutChatFlag(h);
    shown.ShownTimeLeft = MinutesLeft(h);
    shown.ShownWantsChat = WantsChat(h);
  }
  if (PageShown(h) == kSystemPage) {
    const uint32_t now = TickCount();
    // A tick count below the remembered one means that the counter started over; the clock is then
    // drawn at once instead of waiting for it to catch up.
    if (now < shown.ClockTick || now - shown.ClockTick > kTicksPerMinute) {
      shown.ClockTick = now;
      KitOutput.screen.CurrentAttr = StatusLineColor(h);
      PutTextAt(kClockColumn, kTopRow, ClockField());
    }
  }
  KitOutput.screen.CurrentAttr = saved;
}

uint32_t StatusLineTicksToRefresh(const Session& session) {
  // Only the clock sets a deadline here. On other pages, the caller page with its minutes
  // included, the answer is the largest value, meaning no refresh is due by ticks.
  if (PageShown(session.host) != kSystemPage) return UINT32_MAX;
  const StatusLineState& shown = session.statusLine;
  const uint32_t now = TickCount();
  // This may wrap when the counter has started over, which is harmless for unsigned values: the
  // next line tests for that case first and returns 0.
  const uint32_t sinceClock = now - shown.ClockTick;
  if (now < shown.ClockTick || sinceClock > kTicksPerMinute) return 0;
  // The refresh wants strictly more than kTicksPerMinute, hence the 1: exactly a minute after the
  // last drawing there is still 1 tick to wait. Keep this in step with the test in
  // StatusLineRefresh, or a waiting caller would wake too early and find nothing to draw.
  return kTicksPerMinute + 1 - sinceClock;
}
