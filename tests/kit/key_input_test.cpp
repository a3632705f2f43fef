#include "kit/session/key_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "kit/link/session_info.h"
#include "kit/output/kit_log.h"
#include "kit/session/hotkeys.h"
#include "kit/session/status_line.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/wait.h"
#include "support/memory_link.h"
#include "support/test_env.h"

namespace {

class KeyInput : public ::testing::Test {
 protected:
  TestEnv env;
  void SetUp() override {
    env = StartTestSession();
    UseMemoryLink();
  }
  std::string ReadKeys(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(DoorReadKey());
    return s;
  }
  uint16_t MinutesLeft() { return RecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft); }
  std::string Log() { return ReadFile(env.dir + "VESK.LOG"); }
};

TEST_F(KeyInput, CallerKeysAreTranslated) {
  struct Case {
    std::string received, keys;
  };
  const Case cases[] = {
      {"\x1b[A", std::string("\0H", 2)},
      {"\x1b[B", std::string("\0P", 2)},
      {"\x1b[C", std::string("\0M", 2)},
      {"\x1b[D", std::string("\0K", 2)},
      {"\x1b[H", std::string("\0G", 2)},
      {"\x1b[K", std::string("\0O", 2)},
      {"\x1b[Z", "\x1b[Z"},
      {"\x1bx", "\x1bx"},
      {"\x01", std::string("\0s", 2)},
      {"\x03", std::string("\0Q", 2)},
      {"\x06", std::string("\0t", 2)},
      {"\x07", std::string("\0S", 2)},
      {"\x12", std::string("\0I", 2)},
      {"\x16", std::string("\0R", 2)},
      {"\x7f", std::string("\0S", 2)},
      {std::string("\0;", 2), std::string("\0;", 2)},
      {"a", "a"},
      {"\x1b[3~", std::string("\0S", 2)},
      {"\x1b[3x", "\x1b[3x"},
  };
  for (const Case& c : cases) {
    MemoryLink.incoming = c.received;
    EXPECT_EQ(ReadKeys(c.keys.size()), c.keys);
    EXPECT_FALSE(DoorKeyPressed());
  }
}

// What a terminal sends by itself, unasked, is no one's keystroke: it is
// dropped whole and the keys around it arrive. Other sequences after ESC [
// arrive as the bytes they are made of.
TEST_F(KeyInput, TerminalAnswersAreDroppedAndOtherSequencesKept) {
  struct Case {
    const char* what;
    std::string received, keys;
  };
  const std::string longOne = "\x1b[" + std::string(40, '1') + "R";
  const Case cases[] = {
      {"cursor position report", "a\x1b[12;40Rb", "ab"},
      {"device attributes", "a\x1b[?62;22c", "a"},
      {"secondary attributes", "\x1b[>0;276;0cz", "z"},
      {"status report", "\x1b[0nz", "z"},
      {"mode report", "\x1b[?2004;2$yz", "z"},
      {"window report", "\x1b[8;24;80tz", "z"},
      {"mouse report", "\x1b[<0;10;5Mz", "z"},
      {"two answers in a row", "\x1b[1;1R\x1b[?1;2cz", "z"},
      {"an answer cut short", "\x1b[12;4\rz", "\x1b[12;4\rz"},
      {"Home of today's terminals", "\x1b[1~", "\x1b[1~"},
      {"Ctrl-Delete", "\x1b[3;5~", "\x1b[3;5~"},
      {"Delete", "\x1b[3~", std::string("\0S", 2)},
      {"longer than any answer", longOne, longOne},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryLink.incoming = c.received;
    EXPECT_EQ(ReadKeys(c.keys.size()), c.keys);
    EXPECT_FALSE(DoorKeyPressed());
    EXPECT_TRUE(MemoryLink.incoming.empty());
  }
}

// The session reads its keys from the sources it holds, each with its own
// pointer: a source that is no device of the process gives the caller's keys,
// translated as the link's are, and the keyboard's stay the keyboard's.
TEST_F(KeyInput, KeysComeFromTheSourcesTheSessionHolds) {
  struct Bytes {
    std::string left;
  };
  Bytes caller{"\x1b[Ax"}, sysop{"k"};
  const auto source = [](Bytes& bytes) {
    return KeySource{&bytes, [](void* u) { return !static_cast<Bytes*>(u)->left.empty(); },
                     [](void* u) {
                       std::string& left = static_cast<Bytes*>(u)->left;
                       const uint8_t b = static_cast<uint8_t>(left.at(0));
                       left.erase(0, 1);
                       return b;
                     },
                     [](void* u) { return static_cast<Bytes*>(u)->left.empty(); }};
  };
  Session& session = ThisSession();
  const KeySource link = session.link, keyboard = session.keyboard;
  session.link = source(caller);
  session.keyboard = source(sysop);
  MemoryLink.incoming = "not read";
  KeyboardPush("not read either");
  EXPECT_EQ(ReadKeys(4), std::string("k\0Hx", 4));
  EXPECT_TRUE(caller.left.empty());
  EXPECT_TRUE(sysop.left.empty());
  EXPECT_FALSE(DoorKeyMayBeWaiting());
  session.link = link;
  session.keyboard = keyboard;
  EXPECT_EQ(MemoryLink.incoming, "not read");
  EXPECT_EQ(ReadKeys(1), "n");
}

int hotkeysRun = 0;
void CountHotkey(Session&) { ++hotkeysRun; }

// The sysop's hotkeys are the keyboard's alone: no byte or pair of bytes a
// caller sends, as a PC key (NUL and a scan code), an Alt key of a terminal
// (ESC and a letter) or a sequence after ESC [, runs one.
TEST_F(KeyInput, NoCallerBytesRunASysopHotkey) {
  for (auto& hotkey : ThisSession().hotkeys.HotkeyTable) hotkey = CountHotkey;
  hotkeysRun = 0;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    for (const std::string& sent : {std::string{'\0', c}, std::string{'\x1b', c}, std::string{'\x1b', '[', c}}) {
      MemoryLink.incoming = sent;
      while (DoorKeyPressed()) DoorReadKey();
    }
  }
  EXPECT_EQ(hotkeysRun, 0);
  // The same key from the sysop's keyboard runs it.
  KeyboardPush(std::string("\0\x24", 2));
  DoorKeyPressed();
  EXPECT_EQ(hotkeysRun, 1);
}

TEST_F(KeyInput, EscapeAloneArrivesAfterAShortWait) {
  MemoryLink.incoming = "\x1b";
  const uint32_t before = TickCount();
  EXPECT_EQ(DoorReadKey(), 27);
  EXPECT_LE(TickCount() - before, 3u);  // about 100 ms of the manual clock
}

// The byte after ESC is waited for on the link itself: the wait ends with the
// tick at which it comes, in one wait, not in a row of short sleeps.
TEST_F(KeyInput, TheByteAfterEscapeEndsItsWaitWhenItComes) {
  MemoryLink.incoming = "\x1b";
  // At the next tick (the test's events come at ticks; the clock started at
  // 10:00 with the session).
  const unsigned long nextTickMs = (TickCount() + 1UL) * 10000 / 182 - 10UL * 3600 * 1000;
  ScheduleCheck(nextTickMs, [] { MemoryLink.incoming += "x"; });
  const unsigned long waits = ClockMovingWaits();
  const uint32_t before = TickCount();
  EXPECT_EQ(ReadKeys(2), "\x1bx");
  EXPECT_EQ(ClockMovingWaits() - waits, 1u);
  EXPECT_EQ(TickCount() - before, 1u);
}

// ESC [ with nothing after it counts as typed after at most a second; a third
// byte that comes within it still makes the arrow key.
TEST_F(KeyInput, EscapeBracketAloneArrivesWithinASecond) {
  MemoryLink.incoming = "\x1b[";
  const uint32_t before = TickCount();
  EXPECT_EQ(ReadKeys(2), "\x1b[");
  EXPECT_LE(TickCount() - before, 20u);
  // That took a little over a second of the clock; now A comes half a second
  // after ESC [.
  MemoryLink.incoming = "\x1b[";
  ScheduleCheck(1700, [] { MemoryLink.incoming += "A"; });
  EXPECT_EQ(ReadKeys(2), std::string("\0H", 2));
}

// While the third byte is awaited, the sysop's hotkeys and the session checks
// go on: Alt-H hangs up, and the carrier loss ends the session.
TEST_F(KeyInput, TheSysopsHotkeysWorkWhileEscapeBracketWaits) {
  MemoryLink.incoming = "\x1b[";
  KeyboardPush(std::string("\0\x23", 2));  // Alt-H
  EXPECT_EXIT({ DoorKeyPressed(); }, ::testing::ExitedWithCode(0), "");
  EXPECT_NE(Log().find(" RA01 Carrier lost.\r\n"), std::string::npos);
}

TEST_F(KeyInput, QueuesHoldAtMost250AndTheRestWaits) {
  MemoryLink.incoming = std::string(300, 'x');
  for (int i = 0; i < 400; ++i) DoorKeyPressed();
  EXPECT_EQ(ThisSession().keys.RemoteKeyQueue.size(), 250u);
  EXPECT_EQ(MemoryLink.incoming.size(), 50u);
  EXPECT_EQ(ReadKeys(300), std::string(300, 'x'));
}

TEST_F(KeyInput, LocalKeysComeFirstButARemotePairIsNeverSplit) {
  MemoryLink.incoming = "\x1b[A";
  DoorKeyPressed();  // the caller's Up is queued
  KeyboardPush(std::string("\0K", 2));
  EXPECT_EQ(ReadKeys(4), std::string("\0K\0H", 4));
  // A remote pair started is finished before a local key.
  MemoryLink.incoming = "\x1b[B";
  DoorKeyPressed();
  EXPECT_EQ(DoorReadKey(), 0);
  EXPECT_FALSE(ThisSession().keys.LastKeyFromLocal);
  KeyboardPush("L");
  EXPECT_EQ(DoorReadKey(), 80);
  EXPECT_EQ(DoorReadKey(), 'L');
  EXPECT_TRUE(ThisSession().keys.LastKeyFromLocal);
}

TEST_F(KeyInput, FunctionKeysNeverReachTheDoor) {
  KeyboardPush(std::string("\0;\0D\0B\0Ca", 9));  // F1, F10, F8, F9, then a
  EXPECT_EQ(DoorReadKey(), 'a');
}

TEST_F(KeyInput, MinutesRunDownWithWarningsAndEndTheSession) {
  SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 4);
  EXPECT_EXIT(
      {
        for (int i = 0; i < 6 * 1092; ++i) DoorDelay(55);
      },
      ::testing::ExitedWithCode(0), "");
  // The child's caller saw the warnings; the parent checks them in-process.
  TakeSent();
  DoorDelay(1092 * 55 + 30);
  EXPECT_EQ(MinutesLeft(), 3);
  EXPECT_NE(TakeSent().find("WARNING -- Time remaining: 3 minutes!\x07\r\n"), std::string::npos);
  DoorDelay(1092 * 55);
  EXPECT_NE(TakeSent().find("WARNING -- Time remaining: 2 minutes!\x07"), std::string::npos);
  DoorDelay(1092 * 55);
  EXPECT_NE(TakeSent().find("WARNING -- Time remaining: 1 minutes!\x07"), std::string::npos);
  EXPECT_EQ(RecWord(ThisHost().exitInfo, exitinfo::kMinutesUsed), 3);
}

TEST_F(KeyInput, TakingTimeAwayPastZeroEndsAtTheNextMinute) {
  SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 3);
  DoorAdjustTime(-5);
  EXPECT_GT(MinutesLeft(), 60000);
  EXPECT_EQ(static_cast<int16_t>(RecWord(ThisHost().exitInfo, exitinfo::kMinutesUsed)), 5);
  EXPECT_EXIT({ DoorDelay(1092 * 55 + 100); }, ::testing::ExitedWithCode(0), "");
}

TEST_F(KeyInput, InactivityWarnsAtThreeAndHangsUpAtFour) {
  SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 100);
  for (int m = 0; m < 3; ++m) DoorDelay(1092 * 55 + 600);
  EXPECT_NE(TakeSent().find("You are about to be disconnected for inactivity!\x07"), std::string::npos);
  EXPECT_TRUE(MemoryLink.dtr);
  EXPECT_EXIT(
      {
        DoorDelay(1092 * 55);
        DoorDelay(1092 * 55);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_NE(Log().find("Keyboard inactivity timeout. User disconnected.\r\n"), std::string::npos);
}

TEST_F(KeyInput, AKeyRestartsTheInactivityCount) {
  SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 100);
  for (int m = 0; m < 6; ++m) {
    DoorDelay(1092 * 55);
    KeyboardPush("x");
    DoorKeyPressed();
    DoorReadKey();
  }
  EXPECT_EQ(TakeSent().find("inactivity"), std::string::npos);
}

TEST_F(KeyInput, MidnightIntervalIsNotCounted) {
  ClockUseManual(86400000ULL - 2000);  // two seconds to midnight
  SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 100);
  DoorCheckSession();
  ThisSession().keys.MinuteTicks = 0;
  DoorDelay(5000);  // passes midnight, still ends after its ticks
  EXPECT_LT(TickCount(), 200u);
  EXPECT_LT(ThisSession().keys.MinuteTicks, 100);
}

TEST_F(KeyInput, DelayTurnsMillisecondsIntoTicks) {
  const uint32_t t0 = TickCount();
  DoorDelay(0);
  EXPECT_EQ(TickCount(), t0);
  DoorDelay(28);
  EXPECT_EQ(TickCount() - t0, 1u);
}

TEST_F(KeyInput, CarrierLossEndsTheSessionWithItsLogLine) {
  MemoryLink.carrier = false;
  EXPECT_EXIT({ DoorKeyPressed(); }, ::testing::ExitedWithCode(0), "");
  EXPECT_NE(Log().find(" RA01 Carrier lost.\r\n"), std::string::npos);
}

}  // namespace

// A check that found nothing lets the next one in the same tick return at
// once; whatever it would have seen must still be seen right away.
class RepeatedEmptyKeyCheck : public ::testing::Test {
 protected:
  TestEnv env;
  void SetUp() override { env = StartTestSession(); }
};

TEST_F(RepeatedEmptyKeyCheck, WhatChangedSinceTheLastCheckIsStillSeen) {
  struct Case {
    const char* what;
    void (*change)();
    bool keyWaits;
  };
  const Case cases[] = {
      {"a sysop key", [] { KeyboardPush("k"); }, true},
      {"a key put back", [] { PutKeyBack('p'); }, true},
      {"a key queued by hand", [] { ThisSession().keys.RemoteKeyQueue.assign(1, 'r'); }, true},
      {"nothing", [] {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(DoorKeyPressed());
    ASSERT_TRUE(ThisSession().keys.LastEmptyCheck.valid);  // the next check may take the short way
    c.change();
    EXPECT_EQ(DoorKeyPressed(), c.keyWaits);
    while (DoorKeyPressed()) DoorReadKey();
  }
}

// Minutes still run down tick by tick between repeated empty checks, and a time left
// changed by the door shows on the status line at the next check.
TEST_F(RepeatedEmptyKeyCheck, TimeAndTheStatusLineGoOn) {
  DoorStatusLine(1);
  SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 30);
  ASSERT_FALSE(DoorKeyPressed());
  const std::string before = ScreenRow(25);
  SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 20);
  ASSERT_FALSE(DoorKeyPressed());
  EXPECT_NE(ScreenRow(25), before);
  EXPECT_NE(ScreenRow(25).find("20"), std::string::npos) << ScreenRow(25);
  for (int i = 0; i < kTicksPerMinute + 2; ++i) {
    ClockAdvanceMs(55);
    DoorKeyPressed();
    DoorKeyPressed();  // the second of a tick takes the short way
  }
  EXPECT_EQ(RecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft), 19);
}

// Waits that sleep through the ticks in which nothing can happen still take
// the caller's minutes, warn of inactivity and redraw the sysop's clock at
// the very ticks the tick-by-tick waits do.
namespace {

struct TimedEvent {
  uint32_t tick;
  std::string what;
  bool operator==(const TimedEvent&) const = default;
};
std::vector<TimedEvent> timedEvents;

void NoteEvent(const std::string& what) {
  timedEvents.push_back({TickCount(), what + " | " + ScreenRow(24) + " | " + ScreenRow(25) + " | clock drawn at " +
                                          std::to_string(ThisSession().statusLine.ClockTick)});
}

struct TimedRun {
  std::vector<TimedEvent> events;
  std::string sent;
  unsigned long waits;
};

TimedRun RunTimedChecks(bool jump, uint8_t statusPage) {
  TestEnv env = StartTestSession();
  UseMemoryLink();
  LetWaitsJump(jump);
  timedEvents.clear();
  SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 7);
  DoorStatusLine(statusPage);
  ThisSession().keys.OnTimeLeft = [](uint16_t m) {
    NoteEvent("time left " + std::to_string(m));
    DefaultOnTimeLeft(m);
  };
  ThisSession().keys.OnInactivity = [](uint16_t m) {
    NoteEvent("idle " + std::to_string(m));
    return DefaultOnInactivity(m);
  };
  // A look every 25 s; a key after three and a half idle minutes.
  for (unsigned long at = 25000; at < 330000; at += 25000) ScheduleCheck(at, [] { NoteEvent("look"); });
  ScheduleCheck(210000, [] { MemoryLink.incoming += "k"; });
  EXPECT_EQ(DoorReadKey(), 'k');
  NoteEvent("key");
  DoorDelay(60000);
  DoorDelay(50000);
  NoteEvent("delayed");
  const KeyWaitResult waited = DoorDelayUntilKey(1500);
  NoteEvent("until key " + std::to_string(waited.ticks) + (waited.pressed ? " pressed" : ""));
  return {timedEvents, TakeSent(), ClockMovingWaits()};
}

TEST(SleepingWaits, TimedChecksFallDueAtTheSameTicks) {
  for (const uint8_t page : {uint8_t{1}, uint8_t{4}}) {
    SCOPED_TRACE("status page " + std::to_string(page));
    const TimedRun tickByTick = RunTimedChecks(false, page);
    const TimedRun jumping = RunTimedChecks(true, page);
    ASSERT_EQ(jumping.events.size(), tickByTick.events.size());
    for (size_t i = 0; i < jumping.events.size(); ++i) {
      EXPECT_EQ(jumping.events[i].tick, tickByTick.events[i].tick) << tickByTick.events[i].what;
      EXPECT_EQ(jumping.events[i].what, tickByTick.events[i].what);
    }
    EXPECT_EQ(jumping.sent, tickByTick.sent);
    EXPECT_NE(tickByTick.sent.find("disconnected for inactivity"), std::string::npos);
    EXPECT_NE(tickByTick.sent.find("Time remaining: 1 minutes"), std::string::npos);
    EXPECT_LT(jumping.waits * 10, tickByTick.waits);
  }
}

// A pipe the test writes a key into, as the sysop's keyboard: the waits
// watch it, the session reads it.
struct PipeKeyboard {
  int fds[2] = {-1, -1};
  KeyboardWatch savedWatch = ProcessWaits.keyboard;
  KeySource savedSource = ThisSession().keyboard;
  PipeKeyboard() {
    EXPECT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    PlatformSetKeyboardWatch({fds, [](void* user) { return static_cast<int*>(user)[0]; }});
    ThisSession().keyboard = KeySource{fds,
                                       [](void* user) {
                                         pollfd p{static_cast<int*>(user)[0], POLLIN, 0};
                                         return poll(&p, 1, 0) == 1;
                                       },
                                       [](void* user) {
                                         uint8_t b = 0;
                                         EXPECT_EQ(read(static_cast<int*>(user)[0], &b, 1), 1);
                                         return b;
                                       },
                                       [](void* user) {
                                         pollfd p{static_cast<int*>(user)[0], POLLIN, 0};
                                         return poll(&p, 1, 0) == 0;
                                       }};
  }
  ~PipeKeyboard() {
    PlatformSetKeyboardWatch(savedWatch);
    ThisSession().keyboard = savedSource;
    close(fds[0]);
    close(fds[1]);
  }
  void Type(char c) { EXPECT_EQ(write(fds[1], &c, 1), 1); }
};

// A key that comes while the menu's wait sleeps is looked at as soon as the
// wait ends for it, with the clock where it was, not at the next tick.
TEST(SleepingWaits, AKeyThatComesDuringTheSleepIsTakenAtOnce) {
  StartTestSession();
  LetWaitsJump(true);
  PipeKeyboard keyboard;
  // The sources are found empty, an answer that stands until input can have
  // come; the key comes after it, while the door sleeps.
  EXPECT_FALSE(DoorKeyPressed());
  keyboard.Type('x');
  const uint32_t start = TickCount();
  const KeyWaitResult waited = DoorDelayUntilKey(100);
  EXPECT_TRUE(waited.pressed);
  EXPECT_EQ(waited.ticks, 0u);
  EXPECT_EQ(TickCount(), start);
  EXPECT_EQ(DoorReadKey(), 'x');
}

// A key that comes in the middle of a long sleep is taken at the next tick,
// and the look after that tick finds it.
TEST(SleepingWaits, AKeyEndsTheSleepAtItsTick) {
  for (bool jump : {false, true}) {
    SCOPED_TRACE(jump ? "jumping" : "tick by tick");
    StartTestSession();
    UseMemoryLink();
    LetWaitsJump(jump);
    const uint32_t start = TickCount();
    ScheduleCheck(1000, [] { MemoryLink.incoming += "x"; });
    const KeyWaitResult waited = DoorDelayUntilKey(100);
    EXPECT_TRUE(waited.pressed);
    EXPECT_EQ(waited.ticks, TickCount() - start);
    EXPECT_EQ(waited.ticks, 19u);  // 1000 ms is in tick 18 from here; the hook runs at its end
    EXPECT_EQ(DoorReadKey(), 'x');
    // One that comes after the looks, in the ticks with none, waits for
    // whoever looks next.
    ScheduleCheck(2000, [] { MemoryLink.incoming += "y"; });
    const uint32_t from = TickCount();
    const KeyWaitResult after = DoorDelayUntilKey(5, 30);
    EXPECT_FALSE(after.pressed);
    EXPECT_EQ(after.ticks, 35u);
    EXPECT_EQ(TickCount() - from, 35u);
    EXPECT_EQ(DoorReadKey(), 'y');
  }
}

}  // namespace
