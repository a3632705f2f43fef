#include "kit/session/hotkeys.h"

#include <random>
#include <string_view>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/display_file.h"
#include "kit/output/kit_log.h"
#include "kit/output/output_channel.h"
#include "kit/output/prompt_texts.h"
#include "kit/output/screen_writer.h"
#include "kit/session/key_codes.h"
#include "kit/session/key_input.h"
#include "kit/session/node_activity.h"
#include "kit/session/run_command.h"
#include "kit/session/security_limits.h"
#include "kit/session/session.h"
#include "kit/session/status_line.h"
#include "platform/console.h"
#include "platform/halt.h"

namespace {

constexpr size_t kRowWidth = 80;
constexpr size_t kFunctionKeyStride = 61;
constexpr size_t kNoiseLength = 51;
// AVATAR and control codes, and the backquote that starts a colour code.
constexpr std::string_view kNeverSent("\x01\x06\x0B\x0C\x11\x13\x16\x17\x19\x1A`", 11);

void StatusRowsPrompt(const std::string& top) { PutTextAt(0, 23, PadRightSpaces(top, kRowWidth)); }

void QuitToHost(Session&) { Halt(0); }

// The sysop's answer on the status rows comes from the keyboard alone: no
// session checks and nothing from the caller while it is awaited.
void PagingOverride(Session& s) {
  if (s.statusLine.StatusLocked) return;
  // There is no PC speaker to silence here.
  const uint8_t saved = KitOutput.screen.CurrentAttr;
  KitOutput.screen.CurrentAttr = StatusLineColor(s.host);
  StatusRowsPrompt("Paging options: Paging Hours/Off/oN. (H/O/N)");
  PutTextAt(0, 24, std::string(kRowWidth, ' '));
  for (;;) {
    const char k = UpCaseChar(static_cast<char>(s.keyboard.Read()));
    if (k == 27) break;
    if (k == 'H' || k == 'O' || k == 'N') {
      DoorSetPageStatus(k == 'H'   ? pagestatus::kByHours
                        : k == 'O' ? pagestatus::kNotAvailable
                                   : pagestatus::kAvailable);
      break;
    }
  }
  RedrawShownStatusPage(s);
  KitOutput.screen.CurrentAttr = saved;
}

void ChangeSecurity(Session& s) {
  if (s.statusLine.StatusLocked) return;
  const uint8_t saved = KitOutput.screen.CurrentAttr;
  KitOutput.screen.CurrentAttr = StatusLineColor(s.host);
  PutTextAt(0, 24, std::string(kRowWidth, ' '));
  uint32_t v = RecWord(s.host.exitInfo, exitinfo::kSecurity);
  bool first = true;
  uint8_t k = 0;
  do {
    StatusRowsPrompt("Enter new security: " + NumToText(static_cast<int32_t>(v)) + "_");
    do { k = s.keyboard.Read(); } while (k != 8 && k != 13 && k != 27 && (k < '0' || k > '9'));
    // Typing replaces the value shown; Backspace and Enter work on it.
    if (first && k != 8 && k != 13) v = 0;
    first = false;
    if (k == 8) {
      v /= 10;
    } else if (k >= '0' && k <= '9') {
      if (v * 10 + (k - '0') <= 65535) v = v * 10 + (k - '0');
    }
  } while (k != 13 && k != 27);
  if (k == 13) ApplySecurityLimits(static_cast<uint16_t>(v));
  RedrawShownStatusPage(s);
  KitOutput.screen.CurrentAttr = saved;
}

void SendLineNoise(Session& s) { WriteText(LineNoise(s.hotkeys)); }

void HangUp(Session&) {
  if (ThisHost().info.LocalMode) Halt(0);
  // The next session check finds the carrier gone and ends the session.
  ComSetDTR(false);
}

// The door's screen, taken before a program run from a hotkey, is put back
// on both sides when the program ends: the texts around the run (their line
// ends scroll) and the run itself leave both screens moved.
void GiveTheScreenBack(const SavedScreen& screen) {
  DoorRestoreScreen(screen);
  DoorRepaintCaller();
}

void DosShell(Session& s) {
  const SavedScreen screen = DoorSaveScreen(1, 1, 80, 25);
  WriteText(s.host.info.ShellStartText);
  ShowStatusPage(s, kNoStatusLine);
  ConsoleClearWindow(KitOutput.screen.CurrentAttr);
  RunCommand(s, s.host.hostConfig[hostconfig::kShellSwap] ? "*C*M" : "*C");
  WriteText(s.host.info.ShellEndText);
  GiveTheScreenBack(screen);
}

void LockOut(Session& s) {
  SetRecWord(s.host.exitInfo, exitinfo::kSecurity, 0);
  if (!s.host.info.LocalMode) ComPurge();
  DoorSetAbortKeys("");
  WriteText("`a255:`a7:");
  DoorClrScr();
  if (DoorDisplayFile("LockOut", "", 0) != 0) WriteLine(DoorPromptText(37));
  DoorLog("User disconnected after lockout message.");
  ComDrain();
  // All the time left is used up; a signed step holds at most 32767 minutes.
  for (uint16_t left = MinutesLeft(s.host); left > 0; left = MinutesLeft(s.host)) {
    const int16_t step = left > 32767 ? 32767 : static_cast<int16_t>(left);
    AdjustTime(s, static_cast<int16_t>(-step));
  }
  ComSetDTR(false);
  Halt(0);
}

void ToggleSysopNext(Session& s) {
  uint8_t& next = s.host.exitInfo[exitinfo::kSysopNext];
  next = next == 0 ? 1 : 0;
  if (!s.statusLine.StatusLocked) RedrawStatusPage(s, kCallerPage);
}

void OneMinuteMore(Session& s) {
  AdjustTime(s, 1);
  if (!s.statusLine.StatusLocked) ShowStatusPage(s, kCallerPage);
}

void OneMinuteLess(Session& s) {
  s.keys.MinuteTicks = kTicksPerMinute;
  if (!s.statusLine.StatusLocked) ShowStatusPage(s, kCallerPage);
  CheckSession(s);
}

void RunFunctionKey(Session& s, int n) {
  const std::string cmd =
      Trim(HostConfigString(hostconfig::kFunctionKeys + kFunctionKeyStride * static_cast<size_t>(n - 1)));
  if (cmd.empty() || cmd[0] == '?') return;
  if (cmd[0] == '#') {
    DoorDisplayFile(std::string_view(cmd).substr(1), "sS", 1);
    return;
  }
  const SavedScreen screen = DoorSaveScreen(1, 1, 80, 25);
  DoorClrScr();
  WriteLine(DoorPromptText(473));
  RunCommand(s, cmd);
  GiveTheScreenBack(screen);
}

template <int N>
void FunctionKey(Session& s) {
  RunFunctionKey(s, N);
}

}  // namespace

std::string LineNoise(HotkeyState& hotkeys) {
  // Any source will do: the noise only has to look like a bad line.
  std::minstd_rand& random = hotkeys.noiseRandom;
  if (!hotkeys.noiseSeeded) {
    random.seed(std::random_device{}());
    hotkeys.noiseSeeded = true;
  }
  std::uniform_int_distribution<int> draw(0, 254);
  std::string noise;
  while (noise.size() < kNoiseLength) {
    int c = draw(random);
    // Control characters come more often than on a fair draw, as on a line.
    if (c > 32) c = draw(random);
    if (c > 32) c = draw(random);
    // Bytes the output stages would act on are never sent.
    if (kNeverSent.find(static_cast<char>(c)) != std::string_view::npos) continue;
    noise += static_cast<char>(c);
  }
  return noise;
}

void InstallDefaultHotkeys(HotkeyState& hotkeys) {
  using namespace keycode;
  hotkeys = HotkeyState{};
  HotkeyHandler* table = hotkeys.HotkeyTable;
  table[kAltQ] = QuitToHost;
  table[kAltO] = PagingOverride;
  table[kAltS] = ChangeSecurity;
  table[kAltG] = SendLineNoise;
  table[kAltH] = HangUp;
  table[kAltJ] = DosShell;
  table[kAltL] = LockOut;
  table[kAltN] = ToggleSysopNext;
  table[kUp] = OneMinuteMore;
  table[kDown] = OneMinuteLess;
  table[AltFunctionKey(1)] = FunctionKey<1>;
  table[AltFunctionKey(2)] = FunctionKey<2>;
  table[AltFunctionKey(3)] = FunctionKey<3>;
  table[AltFunctionKey(4)] = FunctionKey<4>;
  table[AltFunctionKey(5)] = FunctionKey<5>;
  table[AltFunctionKey(6)] = FunctionKey<6>;
  table[AltFunctionKey(7)] = FunctionKey<7>;
  table[AltFunctionKey(8)] = FunctionKey<8>;
  table[AltFunctionKey(9)] = FunctionKey<9>;
  table[AltFunctionKey(10)] = FunctionKey<10>;
}

void InstallDefaultHotkeys() { InstallDefaultHotkeys(ThisSession().hotkeys); }
