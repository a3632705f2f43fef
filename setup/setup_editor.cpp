#include "setup/setup_editor.h"

#include <cstdint>
#include <string>

#include "platform/keyboard.h"
#include "platform/wait.h"
#include "setup/crunched_screen.h"
#include "setup/setup_config_file.h"
#include "setup/setup_console.h"
#include "setup/setup_screen.h"

SetupStateRec SetupState{};

namespace {

constexpr uint8_t kMarker = 0xED;
constexpr uint8_t kSwatch = 0xFE;
constexpr uint8_t kCheckMark = 0xFB;
constexpr uint8_t kNumberEdge = 0xFA;
constexpr int kValueColour = 4;

// Extended keys count as 300 plus their scan code.
constexpr int kKeyAltQ = 316, kKeyAltW = 317, kKeyAltZ = 344, kKeyAltX = 345;
constexpr int kKeyUp = 372, kKeyLeft = 375, kKeyRight = 377, kKeyDown = 380;

constexpr int kFirstColourRow = 13, kLastColourRow = 23;
constexpr int kFirstOptionRow = 16, kLastOptionRow = 19;
constexpr int kAdvertsRow = 16, kNameLengthRow = 17, kAnonymousRow = 18, kCensorRow = 19;
constexpr int kQuitRow = 22;
constexpr int kColourMarkerCol = 10, kOptionMarkerCol = 34, kSwatchCol = 29;

// The colour column's rows, top to bottom, as positions in the file's numbers.
constexpr int kColourNumber[kLastColourRow - kFirstColourRow + 1] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

uint8_t& ColourField(int row) { return *ConfigNumber(SetupConfig, kColourNumber[row - kFirstColourRow]); }

int ReadKey() {
  const uint8_t b = KeyboardReadByte();
  return b == 0 ? 300 + KeyboardReadByte() : b;
}

void ParkCursor() {
  SetupTextColor(0);
  SetupGotoXY(33, 23);
}

void DrawSwatch(int row) { SetupPutCell(kSwatchCol, row, kSwatch, static_cast<uint8_t>(ColourField(row) & 0x8F)); }

void DrawValues() {
  SetupTextColor(kValueColour);
  if (SetupConfig.CensorAdverts == 1) SetupWriteAt(55, kAdvertsRow, std::string(1, static_cast<char>(kCheckMark)));
  const std::string edge(1, static_cast<char>(kNumberEdge));
  SetupWriteAt(56, kNameLengthRow, edge + std::to_string(SetupConfig.MaxNameLength) + edge);
  SetupWriteAt(54, kAnonymousRow, SetupConfig.AnonymousString);
  SetupWriteAt(51, kCensorRow, SetupConfig.CensorString);
  for (int row = kFirstColourRow; row <= kLastColourRow; ++row) DrawSwatch(row);
}

void MoveMarker(int col, int row) {
  SetupPutCell(SetupState.MarkerX, SetupState.MarkerY, kMarker, 0);
  SetupState.MarkerX = col;
  SetupState.MarkerY = row;
  SetupPutCell(col, row, kMarker, kValueColour);
  SetupGotoXY(36, 23);
}

void NextPanel() {
  if (SetupState.Panel == kPanelColours) {
    SetupState.Panel = kPanelOptions;
    MoveMarker(kOptionMarkerCol, kFirstOptionRow);
  } else if (SetupState.Panel == kPanelOptions) {
    SetupState.Panel = kPanelQuit;
    MoveMarker(kOptionMarkerCol, kQuitRow);
  } else {
    SetupState.Panel = kPanelColours;
    MoveMarker(kColourMarkerCol, kFirstColourRow);
  }
}

// Up (-1) or Down (+1) within the panel, wrapping at its ends.
void StepMarker(int step) {
  int first, last;
  if (SetupState.Panel == kPanelColours) {
    first = kFirstColourRow;
    last = kLastColourRow;
  } else if (SetupState.Panel == kPanelOptions) {
    first = kFirstOptionRow;
    last = kLastOptionRow;
  } else {
    return;
  }
  int row = SetupState.MarkerY + step;
  if (row < first) row = last;
  if (row > last) row = first;
  MoveMarker(SetupState.MarkerX, row);
}

void RedrawNameLength() {
  const int n = SetupConfig.MaxNameLength;
  const std::string edge(1, static_cast<char>(kNumberEdge));
  SetupTextColor(kValueColour);
  SetupWriteAt(56, kNameLengthRow, edge + (n < 10 ? " " : "") + std::to_string(n) + edge);
  SetupGotoXY(33, 23);
}

void ChangeNameLength(int step) {
  uint8_t& n = SetupConfig.MaxNameLength;
  if (step < 0 && n <= 1) return;
  if (step > 0 && n >= 35) return;
  n = static_cast<uint8_t>(n + step);
  RedrawNameLength();
}

void FadeHint() {
  static constexpr int kFade[] = {8, 7, 15, 7, 8, 0};
  for (int i = 0; i < 6; ++i) {
    SetupTextColor(kFade[i]);
    SetupWriteAt(36, 23, "use left and right arrows!");
    if (i < 5) PlatformDelayMs(70);
  }
}

void ToggleAdverts() {
  uint8_t& flag = SetupConfig.CensorAdverts;
  flag = flag != 0 ? 0 : 1;
  SetupTextColor(kValueColour);
  SetupWriteAt(55, kAdvertsRow, flag ? std::string(1, static_cast<char>(kCheckMark)) : std::string(" "));
}

// The old text always goes: editing starts from nothing.
void EditText(int startCol, int row, std::string& text) {
  constexpr int kMaxText = 20;
  SetupTextColor(kValueColour);
  SetupWriteAt(startCol, row, std::string(kMaxText, ' '));
  SetupGotoXY(startCol, row);
  text.clear();
  int count = 0;
  for (;;) {
    const uint8_t key = KeyboardReadByte();
    if (key == 13) break;
    if (key == 8) {
      if (count == 0) continue;
      --count;
      SetupGotoXY(startCol + count, row);
      SetupWriteChar(' ');
      SetupGotoXY(startCol + count, row);
      text.pop_back();
    } else if (key != 9 && count < kMaxText) {
      SetupWriteChar(key);
      ++count;
      text += static_cast<char>(key);
    }
  }
  SetupGotoXY(33, 23);
}

// There is no way back to the editing from here.
void SavePrompt() {
  SetupState.SavePromptFlag = true;
  SetupTextColor(15);
  SetupWriteAt(41, kQuitRow, "Save? [Y/N]");
  ParkCursor();
  for (;;) {
    const int key = ReadKey();
    if (key == 'Y' || key == 'y') {
      SaveSetupConfig();
      break;
    }
    if (key == 'N' || key == 'n') break;
  }
  SetupState.QuitFlag = true;
  SetupTextColor(0);
  SetupWriteAt(41, kQuitRow, std::string(11, ' '));
  SetupState.SavePromptFlag = false;
}

void Act() {
  const int row = SetupState.MarkerY;
  if (SetupState.Panel == kPanelColours) {
    uint8_t& colour = ColourField(row);
    colour = colour == 15 ? 1 : static_cast<uint8_t>(colour + 1);
    DrawSwatch(row);
  } else if (SetupState.Panel == kPanelOptions) {
    if (row == kAdvertsRow) ToggleAdverts();
    if (row == kNameLengthRow) FadeHint();
    if (row == kAnonymousRow) EditText(54, kAnonymousRow, SetupConfig.AnonymousString);
    if (row == kCensorRow) EditText(51, kCensorRow, SetupConfig.CensorString);
  } else {
    SavePrompt();
  }
}

bool IsQuitKey(int key) {
  switch (key) {
    case 27:
    case 3:
    case 17:
    case 23:
    case 24:
    case 26:
    case kKeyAltQ:
    case kKeyAltW:
    case kKeyAltZ:
    case kKeyAltX: return true;
    default: return false;
  }
}

void HandleKey(int key) {
  const bool onNameLength = SetupState.Panel == kPanelOptions && SetupState.MarkerY == kNameLengthRow;
  if (key == 9) {
    NextPanel();
  } else if (key == kKeyUp) {
    StepMarker(-1);
  } else if (key == kKeyDown) {
    StepMarker(+1);
  } else if (key == kKeyLeft && onNameLength) {
    ChangeNameLength(-1);
  } else if (key == kKeyRight && onNameLength) {
    ChangeNameLength(+1);
  } else if (key == ' ' || key == 13) {
    Act();
  } else if (IsQuitKey(key)) {
    SavePrompt();
  }
}

}  // namespace

void SetupStart() {
  SetupTextColor(0);
  SetupState = SetupStateRec{kPanelColours, kColourMarkerCol, kFirstColourRow, false, false};
  SetupConfig = DefaultDoorConfig();
  SetupClrScr();
  LoadSetupConfig();
  DecodeCrunched(SetupScreenImage());
  DrawValues();
  SetupPutCell(SetupState.MarkerX, SetupState.MarkerY, kMarker, kValueColour);
  SetupGotoXY(36, 23);
}

void SetupPass() {
  if (!KeyboardKeyWaiting()) {
    PlatformWaitForTick();
    return;
  }
  HandleKey(ReadKey());
  ParkCursor();
}

void SetupFinish() {
  SetupTextColor(7);
  SetupClrScr();
}

void RunSetup() {
  SetupStart();
  while (!SetupState.QuitFlag) SetupPass();
  SetupFinish();
}
