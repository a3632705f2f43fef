#include "kit/session/key_input.h"

#include <algorithm>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/display_file.h"
#include "kit/output/kit_log.h"
#include "kit/output/output_channel.h"
#include "kit/output/prompt_texts.h"
#include "kit/session/key_codes.h"
#include "kit/session/session.h"
#include "kit/session/status_line.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/input_epoch.h"
#include "platform/wait.h"

namespace {

// Waits for the next byte from the caller for at most `polls` checks of the
// link; true when one came.
bool AwaitRemote(const KeySource& link, int polls) {
  for (int i = 0; i < polls; ++i) {
    if (link.Ready()) return true;
  }
  return link.Ready();
}

// Waits plainly (no session checks) up to ten times 10 ms for a byte.
bool AwaitRemoteAfterEsc(const KeySource& link) {
  for (int i = 0; i < 10; ++i) {
    if (link.Ready()) return true;
    PlatformDelayMs(10);
  }
  return link.Ready();
}

void ReadLocalKey(Session& s);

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
bool AwaitRemoteAfterBracket(Session& s) {
  uint32_t last = TickCount(), passed = 0;
  while (!s.link.Ready()) {
    if (passed >= kBracketWaitTicks) return false;
    CheckSession(s);
    if (s.keyboard.Ready() && s.keys.LocalKeyQueue.size() < kKeyQueueLimit) ReadLocalKey(s);
    PlatformWaitForTick();
    passed += TicksSince(last);
  }
  return true;
}

void ExtendedKey(std::string& queue, uint8_t code) {
  queue += '\0';
  queue += static_cast<char>(code);
}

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
void TakeControlSequence(const KeySource& link, std::string& queue, uint8_t first) {
  std::string seq(1, static_cast<char>(first));
  auto complete = [&] { return static_cast<uint8_t>(seq.back()) >= 0x40; };
  while (!complete() && seq.size() < kLongestControlSequence && AwaitRemoteAfterEsc(link)) {
    const uint8_t b = link.Read();
    seq += static_cast<char>(b);
    if (b < 0x20 || b > 0x7E) break;
  }
  const bool whole = complete() && static_cast<uint8_t>(seq.back()) <= 0x7E;
  if (seq == "3~") {
    ExtendedKey(queue, keycode::kDelete);  // the Delete key of today's terminals
  } else if (!whole || !IsTerminalAnswer(seq)) {
    queue.append("\x1b[" + seq);
  }
}

void TranslateRemote(Session& s, uint8_t c) {
  std::string& queue = s.keys.RemoteKeyQueue;
  const KeySource& link = s.link;
  switch (c) {
    case 0:
      if (AwaitRemote(link, 255)) ExtendedKey(queue, link.Read());
      return;
    case 1: ExtendedKey(queue, keycode::kCtrlLeft); return;
    case 3: ExtendedKey(queue, keycode::kPageDown); return;
    case 6: ExtendedKey(queue, keycode::kCtrlRight); return;
    case 7:
    case 127: ExtendedKey(queue, keycode::kDelete); return;
    case 18: ExtendedKey(queue, keycode::kPageUp); return;
    case 22: ExtendedKey(queue, keycode::kInsert); return;
    case 27: {
      if (!AwaitRemoteAfterEsc(link)) {
        queue.append("\x1b");
        return;
      }
      uint8_t second = link.Read();
      if (second != '[') {
        queue.append(std::string{'\x1b', static_cast<char>(second)});
        return;
      }
      if (!AwaitRemoteAfterBracket(s)) {
        queue.append("\x1b[");
        return;
      }
      uint8_t third = link.Read();
      switch (third) {
        case 'A': ExtendedKey(queue, keycode::kUp); break;
        case 'B': ExtendedKey(queue, keycode::kDown); break;
        case 'C': ExtendedKey(queue, keycode::kRight); break;
        case 'D': ExtendedKey(queue, keycode::kLeft); break;
        case 'H': ExtendedKey(queue, keycode::kHome); break;
        case 'K': ExtendedKey(queue, keycode::kEnd); break;
        default:
          if (third >= 0x20 && third <= 0x3F) {
            TakeControlSequence(link, queue, third);
          } else {
            queue.append(std::string{'\x1b', '[', static_cast<char>(third)});
          }
          break;
      }
      return;
    }
    default: queue += static_cast<char>(c); return;
  }
}

void ReadLocalKey(Session& s) {
  uint8_t k = s.keyboard.Read();
  if (k != 0) {
    s.keys.LocalKeyQueue += static_cast<char>(k);
    return;
  }
  uint8_t c = s.keyboard.Read();
  const bool statusKey = c >= keycode::kF1 && c <= keycode::kF10;
  HotkeyState& hotkeys = s.hotkeys;
  if (statusKey && c != keycode::kF8 && c != keycode::kF9) {
    // F1-F7 and F10 only choose a status page.
  } else if (c < kHotkeyCount && hotkeys.HotkeyTable[c] && hotkeys.HotkeysEnabled) {
    hotkeys.HotkeysEnabled = false;
    std::string savedAbort = KitOutput.display.AbortKeys;
    KitOutput.display.AbortKeys.clear();
    hotkeys.HotkeyTable[c](s);
    KitOutput.display.AbortKeys = savedAbort;
    hotkeys.HotkeysEnabled = true;
  } else if (!statusKey) {
    ExtendedKey(s.keys.LocalKeyQueue, c);
  }
  // F1 to F10 draw their page again even when it is the one shown.
  if (statusKey && !s.statusLine.StatusLocked) RedrawStatusPage(static_cast<uint8_t>(c - keycode::kF1 + 1));
}

// Whether a full KeyPressed now would find what the last one found: no key,
// no tick, no input, the carrier still there.
bool LastEmptyCheckHolds(const Session& s) {
  const KeyInputState& keys = s.keys;
  const KeyInputState::EmptyCheck& q = keys.LastEmptyCheck;
  if (!q.valid || q.epoch != InputEpochNow() || q.localMode != s.host.info.LocalMode) return false;
  if (keys.AnyKeyQueued()) return false;
  if (TickCount() != q.tick) return false;
  return s.host.info.LocalMode || ComCarrier();
}

// How many clock ticks may pass in one sleep right after a KeyPressed: none
// of the session's timed checks (a minute of the caller's time, the
// inactivity warning, the page-4 clock) falls due sooner, and all else that
// check looks at ends a wait by itself (a key, a byte from the caller or the
// carrier going, a signal). 1: the next tick needs its own look.
uint32_t TicksBeforeNextCheck(const Session& s) {
  const KeyInputState& keys = s.keys;
  if (!LastEmptyCheckHolds(s)) return 1;
  if (!s.host.info.LocalMode && !ComWaitSeesCarrier()) return 1;
  uint32_t n = StatusLineTicksToRefresh(s.statusLine);
  if (!keys.MinutesFrozen)
    n = std::min<uint32_t>(n, keys.MinuteTicks < kTicksPerMinute ? kTicksPerMinute - keys.MinuteTicks : 0);
  const uint16_t idle = static_cast<uint16_t>(keys.IdleTicks - keys.IdleNotified);
  n = std::min<uint32_t>(n, idle > kTicksPerMinute ? 0 : kTicksPerMinute + 1 - idle);
  return std::max<uint32_t>(n, 1);
}

// Sleeps through at most `ticks` clock ticks, as far as nothing falls due;
// true when it woke early, for something that came (the ticks it saw pass
// held nothing).
bool SleepTicks(const Session& s, uint32_t ticks) {
  const uint32_t span = std::min(ticks, TicksBeforeNextCheck(s));
  if (span > 1) return PlatformWaitForTicks(span);
  ReleaseTimeSlice();
  return false;
}

}  // namespace

void ResetKeyInput() { ThisSession().keys = KeyInputState{}; }

void CheckSession(Session& s) {
  // Once the exit handler runs, nothing here may end the program again.
  if (s.host.info.Ending) return;
  KeyInputState& keys = s.keys;
  const uint32_t now = TickCount();
  MarkClockTick(now);
  if (now > keys.LastTick && keys.LastTick != 0) {
    const uint32_t d = now - keys.LastTick;
    keys.IdleTicks = static_cast<uint16_t>(keys.IdleTicks + d);
    if (!keys.MinutesFrozen) keys.MinuteTicks = static_cast<uint16_t>(keys.MinuteTicks + d);
  }
  keys.LastTick = now;

  if (!s.host.info.LocalMode && !ComCarrier()) {
    DoorLog("Carrier lost.");
    Halt(0);
  }

  while (keys.MinuteTicks >= kTicksPerMinute) {
    keys.MinuteTicks = static_cast<uint16_t>(keys.MinuteTicks - kTicksPerMinute);
    SetMinutesLeft(s.host, static_cast<uint16_t>(MinutesLeft(s.host) - 1));
    SetMinutesUsed(s.host, static_cast<int16_t>(MinutesUsed(s.host) + 1));
    if (keys.OnTimeLeft) keys.OnTimeLeft(MinutesLeft(s.host));
    RedrawStatusPage(StatusPage());
    if (MinutesLeft(s.host) == 0 || MinutesLeft(s.host) > 60000) Halt(0);
  }

  StatusLineRefresh(s.statusLine);
}

bool KeyPressed(Session& s) {
  KeyInputState& keys = s.keys;
  if (!s.host.info.KitStarted) return s.keyboard.Ready();
  // The exit handler's own output runs no hotkeys and ends nothing.
  if (s.host.info.Ending) return keys.AnyKeyQueued();
  if (LastEmptyCheckHolds(s)) {
    // Nothing the full check looks at has moved; the status line may still
    // have been asked to show a new time left.
    StatusLineRefresh(s.statusLine);
    return false;
  }
  keys.LastEmptyCheck.valid = false;
  CheckSession(s);
  const bool localReady = s.keyboard.Ready();
  if (localReady && keys.LocalKeyQueue.size() < kKeyQueueLimit) ReadLocalKey(s);
  const bool remoteReady = !s.host.info.LocalMode && s.link.Ready();
  if (remoteReady && keys.RemoteKeyQueue.size() < kKeyQueueLimit) TranslateRemote(s, s.link.Read());
  const bool result = keys.AnyKeyQueued();
  if (result) {
    keys.IdleTicks = 0;
    keys.IdleNotified = 0;
  }
  if (static_cast<uint16_t>(keys.IdleTicks - keys.IdleNotified) > kTicksPerMinute) {
    keys.IdleNotified = keys.IdleTicks;
    if (keys.OnInactivity && keys.OnInactivity(static_cast<uint16_t>(keys.IdleTicks / kTicksPerMinute))) {
      DoorLog("Keyboard inactivity timeout. User disconnected.");
      ComSetDTR(false);
      Halt(0);
    }
  }
  // Both sources must say they stay empty until the epoch moves: a hotkey
  // run or a byte taken this time may have changed anything.
  if (!result && !localReady && !remoteReady && s.keyboard.StillEmpty() &&
      (s.host.info.LocalMode || s.link.StillEmpty())) {
    keys.LastEmptyCheck = {true, s.host.info.LocalMode, keys.LastTick, InputEpochNow()};
    // What a look at the sources alone would find as well: the output channel
    // then knows, without another check, that none came back with a key.
    keys.KeySourcesEmpty.Note(keys.LastEmptyCheck.epoch, true);
  }
  return result;
}

bool AskKeySources(Session& s) {
  KeyInputState& keys = s.keys;
  if (keys.AnyKeyQueued()) return true;
  const uint64_t epoch = InputEpochNow();
  const bool useLink = s.host.info.KitStarted && !s.host.info.LocalMode;
  const bool any = s.keyboard.Ready() || (useLink && s.link.Ready());
  keys.KeySourcesEmpty.Note(epoch, !any && s.keyboard.StillEmpty() && (!useLink || s.link.StillEmpty()));
  return any;
}

uint8_t ReadKey(Session& s) {
  if (!s.host.info.KitStarted) return s.keyboard.Read();
  while (!KeyPressed(s)) SleepTicks(s, UINT32_MAX);
  KeyInputState& keys = s.keys;
  if ((keys.RemotePairPending && !keys.RemoteKeyQueue.empty()) || keys.LocalKeyQueue.empty()) {
    keys.RemotePairPending = false;
    const uint8_t k = static_cast<uint8_t>(keys.RemoteKeyQueue[0]);
    keys.RemoteKeyQueue.erase(0, 1);
    if (k == 0 && !keys.RemoteKeyQueue.empty()) keys.RemotePairPending = true;
    keys.LastKeyFromLocal = false;
    return k;
  }
  const uint8_t k = static_cast<uint8_t>(keys.LocalKeyQueue[0]);
  keys.LocalKeyQueue.erase(0, 1);
  keys.LastKeyFromLocal = true;
  return k;
}

void Delay(Session& s, uint16_t ms) {
  if (!s.host.info.KitStarted) {
    PlatformDelayMs(ms);
    return;
  }
  const uint32_t ticks = (static_cast<uint32_t>(ms) + 27) / 55;
  uint32_t passed = 0;
  uint32_t last = TickCount();
  while (passed < ticks) {
    KeyPressed(s);
    SleepTicks(s, ticks - passed);
    passed += TicksSince(last);
  }
}

bool DelayUnlessKey(Session& s, uint16_t ms) {
  if (!s.host.info.KitStarted) {
    Delay(s, ms);
    return false;
  }
  const uint32_t ticks = (static_cast<uint32_t>(ms) + 27) / 55;
  uint32_t passed = 0;
  uint32_t last = TickCount();
  while (passed < ticks) {
    if (KeyPressed(s)) return true;
    SleepTicks(s, ticks - passed);
    passed += TicksSince(last);
  }
  return KeyPressed(s);
}

KeyWaitResult DelayUntilKey(Session& s, uint32_t ticks, uint32_t thenTicks) {
  const uint32_t total = ticks + thenTicks;
  uint32_t passed = 0;
  uint32_t last = TickCount();
  while (passed < total) {
    KeyPressed(s);
    const bool early = SleepTicks(s, total - passed);
    const uint32_t d = TicksSince(last);
    if (d == 0) continue;
    passed += d;
    // Woken by something that came: the looks at the ticks before it found
    // nothing, and this one is taken at the next tick. A sleep that ended
    // past the last look's tick saw nothing come at it either.
    if (early || passed > ticks) continue;
    if (KeyPressed(s)) return {passed, true};
  }
  return {total, false};
}

void AdjustTime(Session& s, int16_t n) {
  while (n != 0) {
    if (n < 0) {
      SetMinutesUsed(s.host, static_cast<int16_t>(MinutesUsed(s.host) + 1));
      SetMinutesLeft(s.host, static_cast<uint16_t>(MinutesLeft(s.host) - 1));
      ++n;
    } else {
      SetMinutesUsed(s.host, static_cast<int16_t>(MinutesUsed(s.host) - 1));
      SetMinutesLeft(s.host, static_cast<uint16_t>(MinutesLeft(s.host) + 1));
      --n;
    }
    CheckSession(s);
  }
}

void PutKeyBack(KeyInputState& keys, uint8_t key) {
  std::string& q = keys.LastKeyFromLocal ? keys.LocalKeyQueue : keys.RemoteKeyQueue;
  q.insert(q.begin(), static_cast<char>(key));
}

bool DoorKeyPressed() { return KeyPressed(ThisSession()); }
bool AnyKeyQueued() { return ThisSession().keys.AnyKeyQueued(); }
bool NoKeyCanBeWaiting() { return ThisSession().keys.NoKeyCanBeWaiting(); }
bool DoorKeyMayBeWaiting() { return KeyMayBeWaiting(ThisSession()); }
uint8_t DoorReadKey() { return ReadKey(ThisSession()); }
void DoorDelay(uint16_t ms) { Delay(ThisSession(), ms); }
bool DoorDelayUnlessKey(uint16_t ms) { return DelayUnlessKey(ThisSession(), ms); }
KeyWaitResult DoorDelayUntilKey(uint32_t ticks, uint32_t thenTicks) {
  return DelayUntilKey(ThisSession(), ticks, thenTicks);
}
void DoorCheckSession() { CheckSession(ThisSession()); }
void DoorAdjustTime(int16_t n) { AdjustTime(ThisSession(), n); }
void PutKeyBack(uint8_t key) { PutKeyBack(ThisSession().keys, key); }

void DefaultOnTimeLeft(uint16_t m) {
  if (m >= 1 && m <= 3) {
    WriteLine(DoorPromptText(65) + " " + NumToText(m) + " " + DoorPromptText(40) + "!\x07");
  } else if (m == 0) {
    WriteLine(DoorPromptText(64));
    ComDrain();
  }
}

bool DefaultOnInactivity(uint16_t m) {
  if (m == 3) {
    WriteLine(DoorPromptText(67) + "\x07");
  } else if (m == 4) {
    WriteLine(DoorPromptText(66) + "\x07");
    ComDrain();
  }
  return m == 4;
}
