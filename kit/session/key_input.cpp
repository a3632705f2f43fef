#include "kit/session/key_input.h"

#include <algorithm>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/display_file.h"
#include "kit/output/kit_log.h"
#include "kit/output/output_channel.h"
#include "kit/output/prompt_texts.h"
#include "kit/session/hotkeys.h"
#include "kit/session/status_line.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/input_epoch.h"
#include "platform/keyboard.h"
#include "platform/wait.h"

KeyInputRec KeyInput;

namespace {

uint16_t MinutesLeft() { return RecWord(ExitInfo, exitinfo::kMinutesLeft); }
void SetMinutesLeft(uint16_t v) { SetRecWord(ExitInfo, exitinfo::kMinutesLeft, v); }
int16_t MinutesUsed() { return static_cast<int16_t>(RecWord(ExitInfo, exitinfo::kMinutesUsed)); }
void SetMinutesUsed(int16_t v) { SetRecWord(ExitInfo, exitinfo::kMinutesUsed, static_cast<uint16_t>(v)); }

// Waits for the next byte from the caller for at most `polls` checks of the
// link; true when one came.
bool AwaitRemote(int polls) {
  for (int i = 0; i < polls; ++i) {
    if (ComCharReady()) return true;
  }
  return ComCharReady();
}

// Waits plainly (no session checks) up to ten times 10 ms for a byte.
bool AwaitRemoteAfterEsc() {
  for (int i = 0; i < 10; ++i) {
    if (ComCharReady()) return true;
    PlatformDelayMs(10);
  }
  return ComCharReady();
}

void ReadLocalKey();

// Clock ticks since `last`, which becomes now.
uint32_t TicksSince(uint32_t& last) {
  const uint32_t now = TickCount();
  // Across midnight the count starts again; each change is one tick or more.
  const uint32_t d = now >= last ? now - last : now + kTicksPerDay - last;
  last = now;
  return d;
}

// After ESC [ the third byte is awaited for at most a second, with the session
// checks and the sysop's keys served meanwhile; true when it came.
constexpr uint32_t kBracketWaitTicks = 18;
bool AwaitRemoteAfterBracket() {
  uint32_t last = TickCount(), passed = 0;
  while (!ComCharReady()) {
    if (passed >= kBracketWaitTicks) return false;
    DoorCheckSession();
    if (KeyboardKeyWaiting() && KeyInput.LocalKeyQueue.size() < kKeyQueueLimit) ReadLocalKey();
    PlatformWaitForTick();
    passed += TicksSince(last);
  }
  return true;
}

void AppendRemote(std::string_view keys) { KeyInput.RemoteKeyQueue.append(keys); }

void ExtendedRemote(uint8_t code) { AppendRemote(std::string{'\0', static_cast<char>(code)}); }

// The longest control sequence read whole after ESC [; a longer one arrives
// as the keys it is made of.
constexpr size_t kLongestControlSequence = 32;

// What a terminal sends by itself or in answer to a question: a cursor
// position report (ESC [ row ; column R), device attributes (ESC [ ? ... c,
// ESC [ > ... c), a status report (ESC [ 0 n), a mode report (ESC [ ? ... $ y),
// a window report (ESC [ ... t), a mouse report (ESC [ < ... M or m). The
// door asks for them only where it reads the answer itself; any that reach
// the keys are no one's keystrokes.
bool IsTerminalAnswer(std::string_view seq) {
  const char final = seq.back();
  if (seq.front() == '<') return final == 'M' || final == 'm';
  return final == 'R' || final == 'c' || final == 'n' || final == 'y' || final == 't';
}

// ESC [ and a parameter or intermediate byte: the rest of the sequence up to
// its final byte, each awaited as the byte after ESC is. Delete (ESC [ 3 ~)
// becomes its key, a terminal's answer is dropped, anything else arrives as
// the bytes it is made of.
void TakeControlSequence(uint8_t first) {
  std::string seq(1, static_cast<char>(first));
  auto complete = [&] { return static_cast<uint8_t>(seq.back()) >= 0x40; };
  while (!complete() && seq.size() < kLongestControlSequence && AwaitRemoteAfterEsc()) {
    const uint8_t b = ComReadChar();
    seq += static_cast<char>(b);
    if (b < 0x20 || b > 0x7E) break;
  }
  const bool whole = complete() && static_cast<uint8_t>(seq.back()) <= 0x7E;
  if (seq == "3~") {
    ExtendedRemote(83);  // the Delete key of today's terminals
  } else if (!whole || !IsTerminalAnswer(seq)) {
    AppendRemote("\x1b[" + seq);
  }
}

void TranslateRemote(uint8_t c) {
  switch (c) {
    case 0:
      if (AwaitRemote(255)) ExtendedRemote(ComReadChar());
      return;
    case 1: ExtendedRemote(115); return;
    case 3: ExtendedRemote(81); return;
    case 6: ExtendedRemote(116); return;
    case 7:
    case 127: ExtendedRemote(83); return;
    case 18: ExtendedRemote(73); return;
    case 22: ExtendedRemote(82); return;
    case 27: {
      if (!AwaitRemoteAfterEsc()) {
        AppendRemote("\x1b");
        return;
      }
      uint8_t second = ComReadChar();
      if (second != '[') {
        AppendRemote(std::string{'\x1b', static_cast<char>(second)});
        return;
      }
      if (!AwaitRemoteAfterBracket()) {
        AppendRemote("\x1b[");
        return;
      }
      uint8_t third = ComReadChar();
      switch (third) {
        case 'A': ExtendedRemote(72); break;
        case 'B': ExtendedRemote(80); break;
        case 'C': ExtendedRemote(77); break;
        case 'D': ExtendedRemote(75); break;
        case 'H': ExtendedRemote(71); break;
        case 'K': ExtendedRemote(79); break;
        default:
          if (third >= 0x20 && third <= 0x3F) {
            TakeControlSequence(third);
          } else {
            AppendRemote(std::string{'\x1b', '[', static_cast<char>(third)});
          }
          break;
      }
      return;
    }
    default: AppendRemote(std::string(1, static_cast<char>(c))); return;
  }
}

void ReadLocalKey() {
  uint8_t k = KeyboardReadByte();
  if (k != 0) {
    KeyInput.LocalKeyQueue += static_cast<char>(k);
    return;
  }
  uint8_t c = KeyboardReadByte();
  const bool statusKey = c >= 59 && c <= 68;
  if ((c >= 59 && c <= 65) || c == 68) {
    // F1-F7 and F10 only choose a status page.
  } else if (c < kHotkeyCount && Hotkeys.HotkeyTable[c] && Hotkeys.HotkeysEnabled) {
    Hotkeys.HotkeysEnabled = false;
    std::string savedAbort = DisplayFile.AbortKeys;
    DisplayFile.AbortKeys.clear();
    Hotkeys.HotkeyTable[c]();
    DisplayFile.AbortKeys = savedAbort;
    Hotkeys.HotkeysEnabled = true;
  } else if (c != 66 && c != 67) {
    KeyInput.LocalKeyQueue += '\0';
    KeyInput.LocalKeyQueue += static_cast<char>(c);
  }
  if (statusKey && !StatusLine.StatusLocked) DoorStatusLine(static_cast<uint8_t>(c - 48));
}

}  // namespace

void ResetKeyInput() { KeyInput = KeyInputRec{}; }

namespace {

// Whether a full DoorKeyPressed now would find what the last one found:
// no key, no tick, no input, the carrier still there.
bool LastEmptyCheckHolds() {
  const KeyInputRec::EmptyCheckRec& q = KeyInput.LastEmptyCheck;
  if (!q.valid || q.epoch != InputEpochNow() || q.localMode != SessionInfo.LocalMode) return false;
  if (AnyKeyQueued()) return false;
  if (TickCount() != q.tick) return false;
  return SessionInfo.LocalMode || ComCarrier();
}

// How many clock ticks may pass in one sleep right after a DoorKeyPressed:
// none of the session's timed checks (a minute of the caller's time, the
// inactivity warning, the page-4 clock) falls due sooner, and all else that
// check looks at ends a wait by itself (a key, a byte from the caller or the
// carrier going, a signal). 1: the next tick needs its own look.
uint32_t TicksBeforeNextCheck() {
  if (!LastEmptyCheckHolds()) return 1;
  if (!SessionInfo.LocalMode && !ComWaitSeesCarrier()) return 1;
  uint32_t n = StatusLineTicksToRefresh();
  if (!KeyInput.MinutesFrozen)
    n = std::min<uint32_t>(n, KeyInput.MinuteTicks < kTicksPerMinute ? kTicksPerMinute - KeyInput.MinuteTicks : 0);
  const uint16_t idle = static_cast<uint16_t>(KeyInput.IdleTicks - KeyInput.IdleNotified);
  n = std::min<uint32_t>(n, idle > kTicksPerMinute ? 0 : kTicksPerMinute + 1 - idle);
  return std::max<uint32_t>(n, 1);
}

// Sleeps through at most `ticks` clock ticks, as far as nothing falls due;
// true when it woke early, for something that came (the ticks it saw pass
// held nothing).
bool SleepTicks(uint32_t ticks) {
  const uint32_t span = std::min(ticks, TicksBeforeNextCheck());
  if (span > 1) return PlatformWaitForTicks(span);
  ReleaseTimeSlice();
  return false;
}

}  // namespace

void DoorCheckSession() {
  // Once the exit handler runs, nothing here may end the program again.
  if (SessionInfo.Ending) return;
  const uint32_t now = TickCount();
  MarkClockTick(now);
  if (now > KeyInput.LastTick && KeyInput.LastTick != 0) {
    const uint32_t d = now - KeyInput.LastTick;
    KeyInput.IdleTicks = static_cast<uint16_t>(KeyInput.IdleTicks + d);
    if (!KeyInput.MinutesFrozen) KeyInput.MinuteTicks = static_cast<uint16_t>(KeyInput.MinuteTicks + d);
  }
  KeyInput.LastTick = now;

  if (!SessionInfo.LocalMode && !ComCarrier()) {
    DoorLog("Carrier lost.");
    Halt(0);
  }

  while (KeyInput.MinuteTicks >= kTicksPerMinute) {
    KeyInput.MinuteTicks = static_cast<uint16_t>(KeyInput.MinuteTicks - kTicksPerMinute);
    SetMinutesLeft(static_cast<uint16_t>(MinutesLeft() - 1));
    SetMinutesUsed(static_cast<int16_t>(MinutesUsed() + 1));
    if (KeyInput.OnTimeLeft) KeyInput.OnTimeLeft(MinutesLeft());
    DoorStatusLine(static_cast<uint8_t>(StatusPage() + 10));
    if (MinutesLeft() == 0 || MinutesLeft() > 60000) Halt(0);
  }

  StatusLineRefresh();
}

bool DoorKeyPressed() {
  if (!SessionInfo.KitStarted) return KeyboardKeyWaiting();
  // The exit handler's own output runs no hotkeys and ends nothing.
  if (SessionInfo.Ending) return AnyKeyQueued();
  if (LastEmptyCheckHolds()) {
    // Nothing the full check looks at has moved; the status line may still
    // have been asked to show a new time left.
    StatusLineRefresh();
    return false;
  }
  KeyInput.LastEmptyCheck.valid = false;
  DoorCheckSession();
  const bool localReady = KeyboardKeyWaiting();
  if (localReady && KeyInput.LocalKeyQueue.size() < kKeyQueueLimit) ReadLocalKey();
  const bool remoteReady = !SessionInfo.LocalMode && ComCharReady();
  if (remoteReady && KeyInput.RemoteKeyQueue.size() < kKeyQueueLimit) TranslateRemote(ComReadChar());
  const bool result = AnyKeyQueued();
  if (result) {
    KeyInput.IdleTicks = 0;
    KeyInput.IdleNotified = 0;
  }
  if (static_cast<uint16_t>(KeyInput.IdleTicks - KeyInput.IdleNotified) > kTicksPerMinute) {
    KeyInput.IdleNotified = KeyInput.IdleTicks;
    if (KeyInput.OnInactivity && KeyInput.OnInactivity(static_cast<uint16_t>(KeyInput.IdleTicks / kTicksPerMinute))) {
      DoorLog("Keyboard inactivity timeout. User disconnected.");
      ComSetDTR(false);
      Halt(0);
    }
  }
  // Both sources must say they stay empty until the epoch moves: a hotkey
  // run or a byte taken this time may have changed anything.
  if (!result && !localReady && !remoteReady && KeyboardStillEmpty() &&
      (SessionInfo.LocalMode || ComInputStillEmpty())) {
    KeyInput.LastEmptyCheck = {true, SessionInfo.LocalMode, KeyInput.LastTick, InputEpochNow()};
  }
  return result;
}

bool AskKeySources() {
  if (AnyKeyQueued()) return true;
  const uint64_t epoch = InputEpochNow();
  const bool useLink = SessionInfo.KitStarted && !SessionInfo.LocalMode;
  const bool any = KeyboardKeyWaiting() || (useLink && ComCharReady());
  KeyInput.KeySourcesEmpty.Note(epoch, !any && KeyboardStillEmpty() && (!useLink || ComInputStillEmpty()));
  return any;
}

uint8_t DoorReadKey() {
  if (!SessionInfo.KitStarted) return KeyboardReadByte();
  while (!DoorKeyPressed()) SleepTicks(UINT32_MAX);
  if ((KeyInput.RemotePairPending && !KeyInput.RemoteKeyQueue.empty()) || KeyInput.LocalKeyQueue.empty()) {
    KeyInput.RemotePairPending = false;
    const uint8_t k = static_cast<uint8_t>(KeyInput.RemoteKeyQueue[0]);
    KeyInput.RemoteKeyQueue.erase(0, 1);
    if (k == 0 && !KeyInput.RemoteKeyQueue.empty()) KeyInput.RemotePairPending = true;
    KeyInput.LastKeyFromLocal = false;
    return k;
  }
  const uint8_t k = static_cast<uint8_t>(KeyInput.LocalKeyQueue[0]);
  KeyInput.LocalKeyQueue.erase(0, 1);
  KeyInput.LastKeyFromLocal = true;
  return k;
}

void DoorDelay(uint16_t ms) {
  if (!SessionInfo.KitStarted) {
    PlatformDelayMs(ms);
    return;
  }
  const uint32_t ticks = (static_cast<uint32_t>(ms) + 27) / 55;
  uint32_t passed = 0;
  uint32_t last = TickCount();
  while (passed < ticks) {
    DoorKeyPressed();
    SleepTicks(ticks - passed);
    passed += TicksSince(last);
  }
}

bool DoorDelayUnlessKey(uint16_t ms) {
  if (!SessionInfo.KitStarted) {
    DoorDelay(ms);
    return false;
  }
  const uint32_t ticks = (static_cast<uint32_t>(ms) + 27) / 55;
  uint32_t passed = 0;
  uint32_t last = TickCount();
  while (passed < ticks) {
    if (DoorKeyPressed()) return true;
    SleepTicks(ticks - passed);
    passed += TicksSince(last);
  }
  return DoorKeyPressed();
}

KeyWaitResult DoorDelayUntilKey(uint32_t ticks, uint32_t thenTicks) {
  const uint32_t total = ticks + thenTicks;
  uint32_t passed = 0;
  uint32_t last = TickCount();
  while (passed < total) {
    DoorKeyPressed();
    const bool early = SleepTicks(total - passed);
    const uint32_t d = TicksSince(last);
    if (d == 0) continue;
    passed += d;
    // Woken by something that came: the looks at the ticks before it found
    // nothing, and this one is taken at the next tick. A sleep that ended
    // past the last look's tick saw nothing come at it either.
    if (early || passed > ticks) continue;
    if (DoorKeyPressed()) return {passed, true};
  }
  return {total, false};
}

void DoorAdjustTime(int16_t n) {
  while (n != 0) {
    if (n < 0) {
      SetMinutesUsed(static_cast<int16_t>(MinutesUsed() + 1));
      SetMinutesLeft(static_cast<uint16_t>(MinutesLeft() - 1));
      ++n;
    } else {
      SetMinutesUsed(static_cast<int16_t>(MinutesUsed() - 1));
      SetMinutesLeft(static_cast<uint16_t>(MinutesLeft() + 1));
      --n;
    }
    DoorCheckSession();
  }
}

void PutKeyBack(uint8_t key) {
  std::string& q = KeyInput.LastKeyFromLocal ? KeyInput.LocalKeyQueue : KeyInput.RemoteKeyQueue;
  q.insert(q.begin(), static_cast<char>(key));
}

void DefaultOnTimeLeft(uint16_t m) {
  if (m >= 1 && m <= 3) {
    StdWriteLn(DoorPromptText(65) + " " + NumToText(m) + " " + DoorPromptText(40) + "!\x07");
  } else if (m == 0) {
    StdWriteLn(DoorPromptText(64));
    ComDrain();
  }
}

bool DefaultOnInactivity(uint16_t m) {
  if (m == 3) {
    StdWriteLn(DoorPromptText(67) + "\x07");
  } else if (m == 4) {
    StdWriteLn(DoorPromptText(66) + "\x07");
    ComDrain();
  }
  return m == 4;
}
