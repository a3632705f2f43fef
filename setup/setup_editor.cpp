/*
 * Runs the sysop's editing session: the defaults and then the file's values go into run.config and
 * are drawn over a fixed picture, after which each pass turns a key into a marker move, a field
 * change or the save prompt. The panel and the marker's row together choose the field a key acts
 * on, so they must change together. Edits land in run.config at once; the disk is written only
 * from the save prompt, whose answer sets QuitFlag and ends the loop.
 */
#include "setup/setup_editor.h"

#include <cstdint>
#include <string>

#include "platform/keyboard.h"
#include "platform/wait.h"
#include "setup/crunched_screen.h"
#include "setup/setup_config_file.h"
#include "setup/setup_console.h"
#include "setup/setup_screen.h"

namespace {

constexpr uint8_t kMarker = 0xED;
constexpr uint8_t kSwatch = 0xFE;
constexpr uint8_t kCheckMark = 0xFB;
constexpr uint8_t kNumberEdge = 0xFA;
constexpr int kValueColour = 4;

// A key as the keyboard gives it: a character, or the scan code of an
// extended key (the byte after its 00h).
struct Key {
  // Keeps the two kinds apart: as bare numbers, Left (scan code 75) would equal the letter K.
  bool extended = false;
  uint8_t code = 0;
  friend constexpr bool operator==(Key, Key) = default;
};
constexpr Key Char(uint8_t c) { return {false, c}; }
constexpr Key Scan(uint8_t code) { return {true, code}; }
constexpr Key kKeyAltQ = Scan(16), kKeyAltW = Scan(17), kKeyAltZ = Scan(44), kKeyAltX = Scan(45);
constexpr Key kKeyUp = Scan(72), kKeyLeft = Scan(75), kKeyRight = Scan(77), kKeyDown = Scan(80);
constexpr Key kKeyTab = Char(9), kKeyEnter = Char(13), kKeySpace = Char(' ');

constexpr int kFirstColourRow = 13, kLastColourRow = 23;
constexpr int kFirstOptionRow = 16, kLastOptionRow = 19;
constexpr int kAdvertsRow = 16, kNameLengthRow = 17, kAnonymousRow = 18, kCensorRow = 19;
constexpr int kQuitRow = 22;
constexpr int kColourMarkerCol = 10, kOptionMarkerCol = 34, kSwatchCol = 29;

// The colour column's rows, top to bottom, as positions in the file's numbers.
constexpr int kColourNumber[kLastColourRow - kFirstColourRow + 1] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// The row must be 13-23, since it becomes an unchecked index: row 14 is index 1, which gives
// number 3. The reference is into config itself, so writing through it edits the value.
uint8_t& ColourField(DoorConfig& config, int row) {
  return *ConfigNumber(config, kColourNumber[row - kFirstColourRow]);
}

// Takes both bytes of an extended key; if the second stayed behind, Up (0, 72) would next read as
// the letter H.
Key ReadKey() {
  const uint8_t b = KeyboardReadByte();
  return b == 0 ? Scan(KeyboardReadByte()) : Char(b);
}

void ParkCursor(SetupRun& run) {
  run.console.SetColour(0);
  run.console.MoveTo(33, 23);
}

void DrawSwatch(SetupRun& run, int row) {
  // The mask drops the background bits for display only: a stored 31 is drawn as 15 and stays 31.
  run.console.PutCell(kSwatchCol, row, kSwatch, static_cast<uint8_t>(ColourField(run.config, row) & 0x8F));
}

void DrawValues(SetupRun& run) {
  run.console.SetColour(kValueColour);
  if (run.config.CensorAdverts == 1)
    run.console.WriteAt(55, kAdvertsRow, std::string(1, static_cast<char>(kCheckMark)));
  const std::string edge(1, static_cast<char>(kNumberEdge));
  run.console.WriteAt(56, kNameLengthRow, edge + std::to_string(run.config.MaxNameLength) + edge);
  run.console.WriteAt(54, kAnonymousRow, run.config.AnonymousString);
  run.console.WriteAt(51, kCensorRow, run.config.CensorString);
  for (int row = kFirstColourRow; row <= kLastColourRow; ++row) DrawSwatch(run, row);
}

void MoveMarker(SetupRun& run, int col, int row) {
  // Attribute 0 hides the old marker, black on black; this must come before the state loses its
  // position.
  run.console.PutCell(run.state.MarkerX, run.state.MarkerY, kMarker, 0);
  run.state.MarkerX = col;
  run.state.MarkerY = row;
  run.console.PutCell(col, row, kMarker, kValueColour);
  run.console.MoveTo(36, 23);
}

void NextPanel(SetupRun& run) {
  if (run.state.Panel == kPanelColours) {
    run.state.Panel = kPanelOptions;
    MoveMarker(run, kOptionMarkerCol, kFirstOptionRow);
  } else if (run.state.Panel == kPanelOptions) {
    run.state.Panel = kPanelQuit;
    MoveMarker(run, kOptionMarkerCol, kQuitRow);
  } else {
    run.state.Panel = kPanelColours;
    MoveMarker(run, kColourMarkerCol, kFirstColourRow);
  }
}

// Up (-1) or Down (+1) within the panel, wrapping at its ends.
void StepMarker(SetupRun& run, int step) {
  int first, last;
  if (run.state.Panel == kPanelColours) {
    first = kFirstColourRow;
    last = kLastColourRow;
  } else if (run.state.Panel == kPanelOptions) {
    first = kFirstOptionRow;
    last = kLastOptionRow;
  } else {
    return;
  }
  // At row 23 of the colours, a step down gives 24, past the last, and lands on 13.
  int row = run.state.MarkerY + step;
  if (row < first) row = last;
  if (row > last) row = first;
  MoveMarker(run, run.state.MarkerX, row);
}

void RedrawNameLength(SetupRun& run) {
  const int n = run.config.MaxNameLength;
  const std::string edge(1, static_cast<char>(kNumberEdge));
  run.console.SetColour(kValueColour);
  // The space keeps one-digit numbers four cells wide like two-digit ones; without it, going from
  // 10 to 9 would leave the old right edge standing.
  run.console.WriteAt(56, kNameLengthRow, edge + (n < 10 ? " " : "") + std::to_string(n) + edge);
  run.console.MoveTo(33, 23);
}

void ChangeNameLength(SetupRun& run, int step) {
  uint8_t& n = run.config.MaxNameLength;
  // The limits stop steps away from 1-35 but do not clamp: a 40 from the file refuses Right, and
  // Left makes it 39.
  if (step < 0 && n <= 1) return;
  if (step > 0 && n >= 35) return;
  n = static_cast<uint8_t>(n + step);
  RedrawNameLength(run);
}

void FadeHint(SetupRun& run) {
  // The closing 0 repaints the hint in black, which removes it from sight, so no pause follows it.
  static constexpr int kFade[] = {8, 7, 15, 7, 8, 0};
  for (int i = 0; i < 6; ++i) {
    run.console.SetColour(kFade[i]);
    run.console.WriteAt(36, 23, "use left and right arrows!");
    if (i < 5) PlatformDelayMs(70);
  }
}

void ToggleAdverts(SetupRun& run) {
  uint8_t& flag = run.config.CensorAdverts;
  flag = flag != 0 ? 0 : 1;
  run.console.SetColour(kValueColour);
  run.console.WriteAt(55, kAdvertsRow, flag ? std::string(1, static_cast<char>(kCheckMark)) : std::string(" "));
}

// The old text always goes: editing starts from nothing.
void EditText(SetupRun& run, int startCol, int row, std::string& text) {
  constexpr int kMaxText = 20;
  run.console.SetColour(kValueColour);
  run.console.WriteAt(startCol, row, std::string(kMaxText, ' '));
  run.console.MoveTo(startCol, row);
  text.clear();
  int count = 0;
  for (;;) {
    const uint8_t key = KeyboardReadByte();
    if (key == 13) break;
    if (key == 8) {
      // count equals text.size() and the cursor's offset from startCol; at 0 there is nothing for
      // pop_back to remove.
      if (count == 0) continue;
      --count;
      run.console.MoveTo(startCol + count, row);
      run.console.WriteChar(' ');
      run.console.MoveTo(startCol + count, row);
      text.pop_back();
    } else if (key != 9 && count < kMaxText) {
      run.console.WriteChar(key);
      ++count;
      text += static_cast<char>(key);
    }
  }
  run.console.MoveTo(33, 23);
}

// There is no way back to the editing from here.
void SavePrompt(SetupRun& run) {
  run.console.SetColour(15);
  run.console.WriteAt(41, kQuitRow, "Save? [Y/N]");
  ParkCursor(run);
  for (;;) {
    const Key key = ReadKey();
    if (key == Char('Y') || key == Char('y')) {
      // A failed save ends the program in here, so QuitFlag is set only after a finished save or
      // an N.
      SaveSetupConfig(run.config);
      break;
    }
    if (key == Char('N') || key == Char('n')) break;
  }
  run.state.QuitFlag = true;
  run.console.SetColour(0);
  run.console.WriteAt(41, kQuitRow, std::string(11, ' '));
}

void Act(SetupRun& run) {
  const int row = run.state.MarkerY;
  if (run.state.Panel == kPanelColours) {
    uint8_t& colour = ColourField(run.config, row);
    // From 1-15 the cycle never reaches 0, invisible on black; a 0 from the file steps to 1.
    colour = colour == 15 ? 1 : static_cast<uint8_t>(colour + 1);
    DrawSwatch(run, row);
  } else if (run.state.Panel == kPanelOptions) {
    if (row == kAdvertsRow) ToggleAdverts(run);
    if (row == kNameLengthRow) FadeHint(run);
    if (row == kAnonymousRow) EditText(run, 54, kAnonymousRow, run.config.AnonymousString);
    if (row == kCensorRow) EditText(run, 51, kCensorRow, run.config.CensorString);
  } else {
    SavePrompt(run);
  }
}

// Esc, Ctrl-C, -Q, -W, -X, -Z and Alt-Q, -W, -Z, -X.
constexpr Key kQuitKeys[] = {Char(27), Char(3),  Char(17), Char(23), Char(24),
                             Char(26), kKeyAltQ, kKeyAltW, kKeyAltZ, kKeyAltX};
bool IsQuitKey(Key key) {
  for (const Key quit : kQuitKeys)
    if (key == quit) return true;
  return false;
}

void HandleKey(SetupRun& run, Key key) {
  // Left and Right on other fields match no branch below and are dropped.
  const bool onNameLength = run.state.Panel == kPanelOptions && run.state.MarkerY == kNameLengthRow;
  if (key == kKeyTab) {
    NextPanel(run);
  } else if (key == kKeyUp) {
    StepMarker(run, -1);
  } else if (key == kKeyDown) {
    StepMarker(run, +1);
  } else if (key == kKeyLeft && onNameLength) {
    ChangeNameLength(run, -1);
  } else if (key == kKeyRight && onNameLength) {
    ChangeNameLength(run, +1);
  } else if (key == kKeySpace || key == kKeyEnter) {
    Act(run);
  } else if (IsQuitKey(key)) {
    SavePrompt(run);
  }
}

}  // namespace

void SetupStart(SetupRun& run) {
  run.console.SetColour(0);
  run.state = SetupState{kPanelColours, kColourMarkerCol, kFirstColourRow, false};
  // Defaults go in before the load, which leaves config alone when the file is missing. The
  // picture waits until after it, because the load may show a message and clear the screen.
  run.config = DefaultDoorConfig();
  run.console.Clear();
  LoadSetupConfig(run.config, run.console);
  DecodeCrunched(SetupScreenImage());
  DrawValues(run);
  run.console.PutCell(run.state.MarkerX, run.state.MarkerY, kMarker, kValueColour);
  run.console.MoveTo(36, 23);
}

void SetupPass(SetupRun& run) {
  if (!KeyboardKeyWaiting()) {
    // The wait also ends on a tick without a key, so nothing is read here; the next pass looks
    // again.
    PlatformWaitForTick();
    return;
  }
  HandleKey(run, ReadKey());
  ParkCursor(run);
}

void SetupFinish(SetupRun& run) {
  run.console.SetColour(7);
  run.console.Clear();
}

void RunSetup() {
  SetupRun run;
  SetupStart(run);
  while (!run.state.QuitFlag) SetupPass(run);
  // Not reached after a failed load or save, which end the program themselves.
  SetupFinish(run);
}
