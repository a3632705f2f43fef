#include "door/line_entry.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iterator>

#include "door/echo_export.h"
#include "door/lock_wait.h"
#include "door/menu_bar.h"
#include "door/post_limit.h"
#include "door/twit_list.h"
#include "door/wall_display.h"
#include "door/wall_layout.h"
#include "door/wall_store.h"
#include "kit/link/session_info.h"
#include "kit/output/kit_log.h"
#include "kit/output/output_channel.h"
#include "kit/output/plain_screen.h"
#include "kit/output/screen_writer.h"
#include "kit/session/key_input.h"
#include "platform/exit_screen.h"
#include "platform/file_lock.h"
#include "platform/halt.h"
#include "platform/hostfs.h"

using namespace wall_layout;

namespace {

void WriteChar(char c) { WriteLiteral(std::string_view(&c, 1)); }

void DrawSwatch(uint8_t colour) {
  DoorTextColor(colour);
  DoorGotoXY(kSwatchColumn, kMenuRow);
  WriteText("\xFE");
  RestCursor();
}

void ColourKey(EntryState& entry, uint8_t scan) {
  uint8_t next;
  if (scan == 75) {
    next = ColourLeft(entry.TypingColor);
  } else if (scan == 77) {
    next = ColourRight(entry.TypingColor);
  } else if (scan == 72 || scan == 80) {
    next = ColourToggle(entry.TypingColor);
  } else {
    return;
  }
  entry.ColourChanged = true;
  entry.TypingColor = next;
  DrawSwatch(entry.TypingColor);
  DoorGotoXY(entry.TypingColumn, kEntryRow);
}

// A typed character flashes into its colour: dark grey, light grey, white,
// a pause after each. A key that waits ends the flash at once, and one that
// is waiting already skips it, so that every key is answered as soon as the
// door comes to it, however fast it comes; a caller who pauses sees the flash.
constexpr uint8_t kFlashColours[] = {8, 7, 15};
constexpr uint16_t kFlashStepMs = 30;

void TypeChar(EntryState& entry, char c) {
  const uint8_t col = entry.TypingColumn;
  bool keyWaits = DoorKeyMayBeWaiting();
  const bool flashed = !keyWaits;
  for (size_t step = 0; step < std::size(kFlashColours) && !keyWaits; ++step) {
    DoorTextColor(kFlashColours[step]);
    if (step > 0) DoorGotoXY(col, kEntryRow);
    WriteChar(c);
    keyWaits = DoorDelayUnlessKey(kFlashStepMs);
  }
  DoorTextColor(entry.TypingColor);
  if (flashed) DoorGotoXY(col, kEntryRow);
  WriteChar(c);
  entry.TypingColumn = static_cast<uint8_t>(col + 1);
  entry.PlainText += c;
  entry.Coded += ColourCode(entry.TypingColor);
  entry.Coded += c;
  if (c >= '0' && c <= '9') ++entry.DigitCount;
}

void Backspace(EntryState& entry) {
  if (entry.TypingColumn <= entry.StartColumn) return;
  DoorGotoXY(static_cast<uint8_t>(entry.TypingColumn - 1), kEntryRow);
  WriteText(" ");
  entry.PlainText.pop_back();
  entry.Coded.resize(entry.Coded.size() >= 2 ? entry.Coded.size() - 2 : 0);
  --entry.TypingColumn;
  DoorGotoXY(entry.TypingColumn, kEntryRow);
}

CodedLine ClassColoured(const DoorConfig& config, std::string_view text) {
  CodedLine coded;
  for (char c : text) {
    coded += ColourCode(
        ClassColor(static_cast<uint8_t>(c), config.LineColorLow, config.LineColorNorm, config.LineColorHigh));
    coded += c;
  }
  return coded;
}

bool IsAdvert(const DoorConfig& config, const EntryState& entry) {
  return config.CensorAdverts != 0 && entry.DigitCount >= 7;
}

// The store step's word to the caller, on the prompt's row (a plain caller
// gets that row too from here on), centred in the menu bar's place.
constexpr uint32_t kBusyNoticeMs = 2000;
// A moment to read why the line went nowhere before the credit line.
constexpr uint16_t kNotStoredPauseMs = 2500;

void ShowStoreNote(std::string_view text, uint8_t colour) {
  DoorPlainScreen(kMenuRow);
  ClearMenuBar();
  DoorTextColor(colour);
  DoorGotoXY(static_cast<uint8_t>(kMenuCentreColumn - text.size() / 2), kMenuRow);
  WriteText(text);
  RestCursor();
}

void ShowWallBusy() { ShowStoreNote(kWallBusyText, 15); }

// Why the caller may add no line now: the log's reason and the caller's
// note, both empty when they may. Callers are known by their real name, not
// the handle or anonymous text they write under. The twit list holds for
// every session; the limit not for the sysop at the local keyboard.
struct LineRefusal {
  std::string why;
  std::string note;
};

bool PostLimitApplies(const PostRules& rules) { return rules.limit.on && !ThisHost().info.LocalMode; }

LineRefusal WhyNoLine(PostRules& rules, int64_t now) {
  const std::string name = CallerName();
  if (OnTwitList(rules.twits, name)) return {"on the twit list", kTwitListText};
  if (!PostLimitApplies(rules)) return {};
  std::string why = PostLimitReached(rules.limit, name, now);
  if (why.empty()) return {};
  return {why, PostLimitNote(rules.limit)};
}

// The caller told in one line, the log told why; the door then ends as
// after a line.
void RefuseLine(DoorRun& door, const LineRefusal& refusal) {
  ShowStoreNote(refusal.note, 12);
  DoorLog("QuipWall: " + CallerName() + " may not add a line: " + refusal.why);
  door.LineRefused = true;
  DoorDelay(kNotStoredPauseMs);
}

// Adds the line under the wall's lock, the caller told when others keep the
// wall longer than a moment. False when the line was not stored: the caller
// has been told, the log and the sysop's end notes say why.
bool StoreLine(DoorRun& door, const CodedLine& stored) {
  DoorLockWait wait;
  wait.noticeMs = kBusyNoticeMs;
  wait.notice = ShowWallBusy;
  wait.limitMs = LockGiveUpMs();
  // The line's message goes out to a linked echo area under the same lock.
  WallChangeSteps steps = WallLineExport(door.echo, door.entry.AuthorLine, stored);
  // The limit again, under the lock: another node may have stored this
  // caller's line since the pick.
  LineRefusal refused;
  if (PostLimitApplies(door.rules)) {
    const int64_t now = time(nullptr);
    const WallChangeSteps echo = steps;
    PostRules& rules = door.rules;
    steps.beforeReplace = [&refused, &rules, echo, now](const std::string& before, const std::string& after) {
      refused = WhyNoLine(rules, now);
      if (!refused.why.empty()) {
        ParseWall(before, WallStore);
        return false;
      }
      return !echo.beforeReplace || echo.beforeReplace(before, after);
    };
    steps.done = [&rules, echo, now] {
      if (const int err = RecordPost(rules.limit, CallerName(), now); err != 0)
        DoorLog("QuipWall: " + CallerName() + "'s line is not counted: cannot write " + HostNativePath(PostFilePath()) +
                ": " + std::strerror(err));
      if (echo.done) echo.done();
    };
  }
  const int err = AddWallEntry(door.entry.AuthorLine, stored, steps, wait.Waiter());
  if (!refused.why.empty()) {
    RefuseLine(door, refused);
    return false;
  }
  if (err == 0) return true;
  const std::string path = HostNativePath(WallFilePath());
  std::string why;
  if (wait.gaveUp) {
    why = path + " stayed locked by another program for " + std::to_string(wait.limitMs / 1000) + " s";
    ShowStoreNote(kNotStoredBusyText, 12);
  } else {
    why = "cannot write " + path + ": " + std::strerror(err);
    ShowStoreNote(kNotStoredFaultText, 12);
    door.ExitCode = DosErrorFromErrno(err, true);
    ExitScreenNote("the line was not stored, " + why);
  }
  DoorLog("QuipWall: " + CallerName() + "'s line was not stored, " + why);
  DoorDelay(kNotStoredPauseMs);
  return false;
}

}  // namespace

std::string CallerName() { return ExitInfoString(exitinfo::kCallerName); }
std::string CallerHandle() { return ExitInfoString(exitinfo::kHandle); }

void ClearEntryFlags(EntryState& entry) {
  entry.Entered = false;
  entry.Cancelled = false;
  entry.ColourChanged = false;
}

uint8_t ColourRight(uint8_t c) { return c >= 15 ? 1 : static_cast<uint8_t>(c + 1); }
uint8_t ColourLeft(uint8_t c) { return c <= 1 ? 15 : static_cast<uint8_t>(c - 1); }
uint8_t ColourToggle(uint8_t c) {
  if (c == 7) return 15;
  if (c == 15) return 8;
  if (c == 8) return 7;
  return c < 7 ? static_cast<uint8_t>(c + 8) : static_cast<uint8_t>(c - 8);
}

void EnterLine(DoorRun& door, std::string_view author) {
  EntryState& entry = door.entry;
  // Told before a key is typed, not after the line.
  if (const LineRefusal refusal = WhyNoLine(door.rules, time(nullptr)); !refusal.why.empty()) {
    RefuseLine(door, refusal);
    return;
  }
  // A plain caller's screen ends at the line being typed, with the cursor
  // after it; the colour prompt below is for callers who see colours.
  DoorPlainScreen(kEntryRow);
  entry.TypingColor = door.config.StartingColor;
  ClearMenuBar();
  DrawClassText(kColourPromptColumn, kMenuRow, kColourPrompt, door.config.MenuColorLow, door.config.MenuColorNorm,
                door.config.MenuColorHigh);
  DrawSwatch(entry.TypingColor);

  const bool anonymous = door.MenuChoice == MenuItem::Anonymous;
  // A name from the host's record or the configuration may hold control
  // bytes (a line end, an escape, a bell); they are dropped as typed ones are,
  // before the cut, so the cut counts what is shown.
  std::string name = WithoutControlBytes(author);
  if (!anonymous && name.size() > door.config.MaxNameLength) name.resize(door.config.MaxNameLength);
  entry.AuthorLine = (name + kAuthorSeparator).substr(0, 255);
  DrawWallScrolled(door.config);
  entry.DigitCount = 0;
  DrawClassText(kTextColumn, kEntryRow, entry.AuthorLine, door.config.NameColorLow, door.config.NameColorNorm,
                door.config.NameColorHigh);
  // A hand-made anonymous text so long that no column is left leaves the
  // start column at the row's end: nothing can be typed, and Enter cancels.
  const size_t start = kTextColumn + entry.AuthorLine.size();
  entry.StartColumn = static_cast<uint8_t>(start > kTextEndColumn ? kTextEndColumn : start);
  entry.TypingColumn = entry.StartColumn;
  entry.PlainText.clear();
  entry.Coded.clear();
  DoorTextColor(entry.TypingColor);
  DoorGotoXY(entry.TypingColumn, kEntryRow);

  while (!entry.Entered && !entry.Cancelled) {
    const uint8_t k = DoorReadKey();
    // 7Fh (DEL) is a control byte too: the wall never stores it; it is the
    // Backspace of today's terminals.
    if (k == 0x7F) {
      Backspace(entry);
    } else if (k >= 0x20) {
      if (entry.TypingColumn <= kLastTypedColumn) TypeChar(entry, static_cast<char>(k));
    } else if (k == 27) {
      entry.Cancelled = true;
    } else if (k == 13) {
      entry.Entered = true;
    } else if (k == 8) {
      Backspace(entry);
    } else if (k == 0) {
      // Delete erases like Backspace: the line has no cursor to move, and
      // today's terminals send DEL (which arrives as Delete) for Backspace.
      const uint8_t scan = DoorReadKey();
      if (scan == 83) {
        Backspace(entry);
      } else {
        ColourKey(entry, scan);
      }
    }
  }

  if (entry.PlainText.empty()) {
    entry.Cancelled = true;
    entry.Entered = false;
    door.LineWritten = false;
  }
  if (entry.Cancelled) {
    entry.PlainText.clear();
    entry.Coded.clear();
    door.LineWritten = false;
    door.EntryCancelled = true;
    return;
  }

  CodedLine stored;
  if (IsAdvert(door.config, entry)) {
    DrawClassText(entry.StartColumn, kEntryRow, entry.PlainText, door.config.LineColorLow, door.config.LineColorNorm,
                  door.config.LineColorHigh);
    DoorGotoXY(entry.StartColumn, kEntryRow);
    WriteText(std::string(kAdvertBlankWidth, ' '));
    DoorGotoXY(entry.StartColumn, kEntryRow);
    DoorTextColor(door.config.CensorColor);
    WriteLiteral(door.config.CensorString);
    for (char c : door.config.CensorString) {
      stored += ColourCode(door.config.CensorColor);
      stored += c;
    }
    stored.resize(std::min<size_t>(stored.size(), 255));
  } else if (!entry.ColourChanged) {
    DrawClassText(entry.StartColumn, kEntryRow, entry.PlainText, door.config.LineColorLow, door.config.LineColorNorm,
                  door.config.LineColorHigh);
    stored = ClassColoured(door.config, entry.PlainText);
  } else {
    stored = entry.Coded;
  }
  if (!StoreLine(door, stored)) {
    door.LineWritten = false;
    door.LineLost = !door.LineRefused;
    return;
  }
  // Logged once it is on the wall: the log never claims a line the wall lacks.
  DoorLog("\xEDQUiPWALLER\xED " + CallerName() + " wrote: " + entry.PlainText);
  door.LineWritten = true;
}
