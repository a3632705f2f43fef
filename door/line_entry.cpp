#include "door/line_entry.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "door/door_config.h"
#include "door/echo_export.h"
#include "door/lock_wait.h"
#include "door/main_flow.h"
#include "door/post_limit.h"
#include "door/twit_list.h"
#include "door/wall_display.h"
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

EntryStateRec EntryState;

namespace {

constexpr uint8_t kEntryRow = 21;
constexpr uint8_t kLastColumn = 74;

void WriteChar(char c) { StdWriteLiteral(std::string_view(&c, 1)); }

void DrawSwatch() {
  DoorTextColor(EntryState.TypingColor);
  DoorGotoXY(59, 23);
  StdWrite("\xFE");
  RestCursor();
}

void ColourKey(uint8_t scan) {
  uint8_t next;
  if (scan == 75) {
    next = ColourLeft(EntryState.TypingColor);
  } else if (scan == 77) {
    next = ColourRight(EntryState.TypingColor);
  } else if (scan == 72 || scan == 80) {
    next = ColourToggle(EntryState.TypingColor);
  } else {
    return;
  }
  EntryState.ColourChanged = true;
  EntryState.TypingColor = next;
  DrawSwatch();
  DoorGotoXY(EntryState.TypingColumn, kEntryRow);
}

// Keys this far ahead of the drawing (some three seconds of flashes) come
// faster than anyone types: a flood, or a paste longer than a few words. They
// are drawn at once in the typing colour until no key waits; the flash into
// it is for keys that come as they are typed.
constexpr size_t kKeysAheadOfTheFlash = 24;

bool KeysAheadOfTheFlash() {
  if (ThisSession().keys.RemoteKeyQueue.size() + ThisSession().keys.LocalKeyQueue.size() >= kKeysAheadOfTheFlash) {
    EntryState.KeysAhead = true;
  } else if (EntryState.KeysAhead && !DoorKeyMayBeWaiting()) {
    EntryState.KeysAhead = false;
  }
  return EntryState.KeysAhead;
}

void TypeChar(char c) {
  const uint8_t col = EntryState.TypingColumn;
  if (KeysAheadOfTheFlash()) {
    DoorTextColor(EntryState.TypingColor);
    WriteChar(c);
  } else {
    DoorTextColor(8);
    WriteChar(c);
    DoorDelay(30);
    DoorTextColor(7);
    DoorGotoXY(col, kEntryRow);
    WriteChar(c);
    DoorDelay(30);
    DoorTextColor(15);
    DoorGotoXY(col, kEntryRow);
    WriteChar(c);
    DoorDelay(30);
    DoorTextColor(EntryState.TypingColor);
    DoorGotoXY(col, kEntryRow);
    WriteChar(c);
  }
  EntryState.TypingColumn = static_cast<uint8_t>(col + 1);
  EntryState.PlainText += c;
  EntryState.Coded += static_cast<char>(EntryState.TypingColor + 40);
  EntryState.Coded += c;
  if (c >= '0' && c <= '9') ++EntryState.DigitCount;
}

void Backspace() {
  if (EntryState.TypingColumn <= EntryState.StartColumn) return;
  DoorGotoXY(static_cast<uint8_t>(EntryState.TypingColumn - 1), kEntryRow);
  StdWrite(" ");
  EntryState.PlainText.pop_back();
  EntryState.Coded.resize(EntryState.Coded.size() >= 2 ? EntryState.Coded.size() - 2 : 0);
  --EntryState.TypingColumn;
  DoorGotoXY(EntryState.TypingColumn, kEntryRow);
}

CodedLine ClassColoured(std::string_view text) {
  CodedLine coded;
  for (char c : text) {
    coded += static_cast<char>(ClassColor(static_cast<uint8_t>(c), DoorConfig.LineColorLow, DoorConfig.LineColorNorm,
                                          DoorConfig.LineColorHigh) +
                               40);
    coded += c;
  }
  return coded;
}

bool IsAdvert() { return DoorConfig.CensorAdverts != 0 && EntryState.DigitCount >= 7; }

// The store step's word to the caller, on the prompt's row (a plain caller
// gets that row too from here on), centred in the menu bar's place.
constexpr uint8_t kNoteRow = 23;
constexpr uint32_t kBusyNoticeMs = 2000;
// A moment to read why the line went nowhere before the credit line.
constexpr uint16_t kNotStoredPauseMs = 2500;

void ShowStoreNote(std::string_view text, uint8_t colour) {
  DoorPlainScreen(kNoteRow);
  ClearMenuBar();
  DoorTextColor(colour);
  DoorGotoXY(static_cast<uint8_t>(41 - text.size() / 2), kNoteRow);
  StdWrite(text);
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

bool PostLimitApplies() { return PostLimit.on && !ThisHost().info.LocalMode; }

LineRefusal WhyNoLine(int64_t now) {
  const std::string name = CallerName();
  if (OnTwitList(name)) return {"on the twit list", kTwitListText};
  if (!PostLimitApplies()) return {};
  std::string why = PostLimitReached(name, now);
  if (why.empty()) return {};
  return {why, PostLimitNote()};
}

// The caller told in one line, the log told why; the door then ends as
// after a line.
void RefuseLine(const LineRefusal& refusal) {
  ShowStoreNote(refusal.note, 12);
  DoorLog("QuipWall: " + CallerName() + " may not add a line: " + refusal.why);
  DoorState.LineRefused = true;
  DoorDelay(kNotStoredPauseMs);
}

// Adds the line under the wall's lock, the caller told when others keep the
// wall longer than a moment. False when the line was not stored: the caller
// has been told, the log and the sysop's end notes say why.
bool StoreLine(const CodedLine& stored) {
  DoorLockWait wait;
  wait.noticeMs = kBusyNoticeMs;
  wait.notice = ShowWallBusy;
  wait.limitMs = LockGiveUpMs();
  // The line's message goes out to a linked echo area under the same lock.
  WallChangeSteps steps = WallLineExport(EntryState.AuthorLine, stored);
  // The limit again, under the lock: another node may have stored this
  // caller's line since the pick.
  LineRefusal refused;
  if (PostLimitApplies()) {
    const int64_t now = time(nullptr);
    const WallChangeSteps echo = steps;
    steps.beforeReplace = [&refused, echo, now](const std::string& before, const std::string& after) {
      refused = WhyNoLine(now);
      if (!refused.why.empty()) {
        ParseWall(before, WallStore);
        return false;
      }
      return !echo.beforeReplace || echo.beforeReplace(before, after);
    };
    steps.done = [echo, now] {
      if (const int err = RecordPost(CallerName(), now); err != 0)
        DoorLog("QuipWall: " + CallerName() + "'s line is not counted: cannot write " + HostNativePath(PostFilePath()) +
                ": " + std::strerror(err));
      if (echo.done) echo.done();
    };
  }
  const int err = AddWallEntry(EntryState.AuthorLine, stored, steps, wait.Waiter());
  if (!refused.why.empty()) {
    RefuseLine(refused);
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
    DoorState.ExitCode = DosErrorFromErrno(err, true);
    ExitScreenNote("the line was not stored, " + why);
  }
  DoorLog("QuipWall: " + CallerName() + "'s line was not stored, " + why);
  DoorDelay(kNotStoredPauseMs);
  return false;
}

}  // namespace

std::string CallerName() { return ExitInfoString(exitinfo::kCallerName); }
std::string CallerHandle() { return ExitInfoString(exitinfo::kHandle); }

void ClearEntryFlags() {
  EntryState.Entered = false;
  EntryState.Cancelled = false;
  EntryState.ColourChanged = false;
}

uint8_t ColourRight(uint8_t c) { return c >= 15 ? 1 : static_cast<uint8_t>(c + 1); }
uint8_t ColourLeft(uint8_t c) { return c <= 1 ? 15 : static_cast<uint8_t>(c - 1); }
uint8_t ColourToggle(uint8_t c) {
  if (c == 7) return 15;
  if (c == 15) return 8;
  if (c == 8) return 7;
  return c < 7 ? static_cast<uint8_t>(c + 8) : static_cast<uint8_t>(c - 8);
}

void EnterLine(std::string_view author) {
  // Told before a key is typed, not after the line.
  if (const LineRefusal refusal = WhyNoLine(time(nullptr)); !refusal.why.empty()) {
    RefuseLine(refusal);
    return;
  }
  // A plain caller's screen ends at the line being typed, with the cursor
  // after it; the colour prompt below is for callers who see colours.
  DoorPlainScreen(kEntryRow);
  EntryState.TypingColor = DoorConfig.StartingColor;
  ClearMenuBar();
  DrawClassText(21, 23, kColourPrompt, DoorConfig.MenuColorLow, DoorConfig.MenuColorNorm, DoorConfig.MenuColorHigh);
  DrawSwatch();

  const bool anonymous = DoorState.MenuChoice == 3;
  // A name from the host's record or the configuration may hold control
  // bytes (a line end, an escape, a bell); they are dropped as typed ones are,
  // before the cut, so the cut counts what is shown.
  std::string name = WithoutControlBytes(author);
  if (!anonymous && name.size() > DoorConfig.MaxNameLength) name.resize(DoorConfig.MaxNameLength);
  EntryState.AuthorLine = (name + kAuthorSeparator).substr(0, 255);
  DrawWallScrolled();
  EntryState.DigitCount = 0;
  EntryState.KeysAhead = false;
  DrawClassText(7, kEntryRow, EntryState.AuthorLine, DoorConfig.NameColorLow, DoorConfig.NameColorNorm,
                DoorConfig.NameColorHigh);
  // A hand-made anonymous text so long that no column is left leaves the
  // start column at 75: nothing can be typed, and Enter cancels.
  const size_t start = 7 + EntryState.AuthorLine.size();
  EntryState.StartColumn = static_cast<uint8_t>(start > 75 ? 75 : start);
  EntryState.TypingColumn = EntryState.StartColumn;
  EntryState.PlainText.clear();
  EntryState.Coded.clear();
  DoorTextColor(EntryState.TypingColor);
  DoorGotoXY(EntryState.TypingColumn, kEntryRow);

  while (!EntryState.Entered && !EntryState.Cancelled) {
    const uint8_t k = DoorReadKey();
    // 7Fh (DEL) is a control byte too: the wall never stores it; it is the
    // Backspace of today's terminals.
    if (k == 0x7F) {
      Backspace();
    } else if (k >= 0x20) {
      if (EntryState.TypingColumn <= kLastColumn) TypeChar(static_cast<char>(k));
    } else if (k == 27) {
      EntryState.Cancelled = true;
    } else if (k == 13) {
      EntryState.Entered = true;
    } else if (k == 8) {
      Backspace();
    } else if (k == 0) {
      // Delete erases like Backspace: the line has no cursor to move, and
      // today's terminals send DEL (which arrives as Delete) for Backspace.
      const uint8_t scan = DoorReadKey();
      if (scan == 83) {
        Backspace();
      } else {
        ColourKey(scan);
      }
    }
  }

  if (EntryState.PlainText.empty()) {
    EntryState.Cancelled = true;
    EntryState.Entered = false;
    DoorState.LineWritten = false;
  }
  if (EntryState.Cancelled) {
    EntryState.PlainText.clear();
    EntryState.Coded.clear();
    DoorState.LineWritten = false;
    DoorState.EntryCancelled = true;
    return;
  }

  CodedLine stored;
  if (IsAdvert()) {
    DrawClassText(EntryState.StartColumn, kEntryRow, EntryState.PlainText, DoorConfig.LineColorLow,
                  DoorConfig.LineColorNorm, DoorConfig.LineColorHigh);
    DoorGotoXY(EntryState.StartColumn, kEntryRow);
    StdWrite(std::string(56, ' '));
    DoorGotoXY(EntryState.StartColumn, kEntryRow);
    DoorTextColor(DoorConfig.CensorColor);
    StdWriteLiteral(DoorConfig.CensorString);
    for (char c : DoorConfig.CensorString) {
      stored += static_cast<char>(DoorConfig.CensorColor + 40);
      stored += c;
    }
    stored.resize(std::min<size_t>(stored.size(), 255));
  } else if (!EntryState.ColourChanged) {
    DrawClassText(EntryState.StartColumn, kEntryRow, EntryState.PlainText, DoorConfig.LineColorLow,
                  DoorConfig.LineColorNorm, DoorConfig.LineColorHigh);
    stored = ClassColoured(EntryState.PlainText);
  } else {
    stored = EntryState.Coded;
  }
  if (!StoreLine(stored)) {
    DoorState.LineWritten = false;
    DoorState.LineLost = !DoorState.LineRefused;
    return;
  }
  // Logged once it is on the wall: the log never claims a line the wall lacks.
  DoorLog("\xEDQUiPWALLER\xED " + CallerName() + " wrote: " + EntryState.PlainText);
  DoorState.LineWritten = true;
}
