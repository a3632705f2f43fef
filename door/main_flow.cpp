#include "door/main_flow.h"

#include "door/door_config.h"
#include "door/echo_export.h"
#include "door/line_entry.h"
#include "door/share_dirs.h"
#include "door/wall_display.h"
#include "door/wall_store.h"
#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/display_file.h"
#include "kit/output/output_channel.h"
#include "kit/output/plain_screen.h"
#include "kit/output/screen_writer.h"
#include "kit/session/hotkeys.h"
#include "kit/session/key_input.h"
#include "kit/session/node_activity.h"
#include "kit/session/startup.h"
#include "kit/session/status_line.h"
#include "platform/halt.h"
#include "platform/hostfs.h"

DoorStateRec DoorState;
const char* const kCreditLine = "QuipWall 1.5 \xFA scrawl it, leave it, call again";

namespace {

constexpr uint8_t kMenuRow = 23;
struct MenuItem {
  uint8_t column;
  const char* label;
};
const MenuItem kMenu[4] = {{17, "   HANDLE   "}, {29, "    NAME    "}, {41, " ANONYMOUS "}, {52, "    QUiT    "}};

void PutAt(uint8_t x, std::string_view text) {
  DoorGotoXY(x, kMenuRow);
  StdWrite(text);
}

// A plain caller's screen is drawn only when it changes for good: the
// spinners and the flashes stand still for them (plain_screen.h).
bool Animated() { return Emulation() != EmulationKind::Plain; }

void Flash(char mark) {
  if (!Animated()) {
    DoorDelay(150);
    return;
  }
  const std::string m(1, mark);
  DoorTextColor(8);
  PutAt(13, "[");
  PutAt(15, "]");
  DoorTextColor(13);
  PutAt(14, m);
  DoorTextColor(8);
  PutAt(65, "[");
  PutAt(67, "]");
  DoorTextColor(13);
  PutAt(66, m);
  RestCursor();
  DoorDelay(150);
}

void SpinnerStep(uint8_t phase) {
  if (!Animated()) return;
  switch (phase) {
    case 1:
      DoorTextColor(8);
      PutAt(13, "[");
      PutAt(15, "]");
      DoorTextColor(15);
      PutAt(14, "|");
      PutAt(65, "[-]");
      break;
    case 2:
      DoorTextColor(7);
      PutAt(13, "[");
      PutAt(15, "]");
      DoorTextColor(15);
      PutAt(14, "/");
      PutAt(66, "\\");
      DoorTextColor(7);
      PutAt(67, "]");
      PutAt(65, "[");
      break;
    case 3:
      DoorTextColor(15);
      PutAt(13, "[-]");
      PutAt(66, "|");
      DoorTextColor(8);
      PutAt(67, "]");
      PutAt(65, "[");
      break;
    case 4:
      DoorTextColor(7);
      PutAt(13, "[");
      PutAt(15, "]");
      DoorTextColor(15);
      PutAt(14, "\\");
      PutAt(66, "/");
      DoorTextColor(7);
      PutAt(67, "]");
      PutAt(65, "[");
      break;
    default: break;
  }
}

// A selected item shown without colour: its word in brackets, in the blanks
// around it, so that the letters stay where they are.
std::string BracketedLabel(std::string_view label) {
  std::string marked(label);
  const size_t first = marked.find_first_not_of(' ');
  const size_t last = marked.find_last_not_of(' ');
  if (first != std::string::npos && first > 0) marked[first - 1] = '[';
  if (last != std::string::npos && last + 1 < marked.size()) marked[last + 1] = ']';
  return marked;
}

void DrawWallScreen() {
  DoorPlainScreen(kMenuRow);
  DoorDisplayFile("quipwall", "Ss", 0);
  DoorState.EntryCancelled = false;
  DoorTextColor(0);
  DoorGotoXY(1, 22);
  StdWrite(" ");
  DoorTextColor(DoorConfig.StartingColor);
  DoorGotoXY(2, 22);
  StdWrite(" ");
  RestCursor();
  DrawWall();
  DrawMenuBar();
  DoorState.LooksBeforeFrame = 2;
}

void ChooseMenuItem() {
  switch (DoorState.MenuChoice) {
    case 1:
    case 2:
    case 3: {
      ClearEntryFlags();
      std::string author;
      if (DoorState.MenuChoice == 1) {
        author = CallerHandle();
      } else if (DoorState.MenuChoice == 2) {
        author = CallerName();
      } else {
        author = DoorConfig.AnonymousString;
      }
      EnterLine(author);
      break;
    }
    default: DoorState.QuitChosen = true; break;
  }
}

}  // namespace

void RestCursor() { DoorGotoXY(1, 22); }

void SetMenuChoice(uint8_t choice) {
  DoorState.MenuChoice = choice;
  for (int i = 1; i <= 4; ++i) DoorState.MenuFlags[i] = i == choice;
}

void DrawMenuBar() {
  for (int i = 0; i < 4; ++i) {
    DoorGotoXY(kMenu[i].column, kMenuRow);
    const bool selected = DoorState.MenuFlags[i + 1];
    if (selected) {
      DoorTextColor(15);
      DoorTextBackground(1);
    } else {
      DoorTextColor(8);
      DoorTextBackground(0);
    }
    StdWrite(selected && Emulation() == EmulationKind::Plain ? BracketedLabel(kMenu[i].label) : kMenu[i].label);
  }
  DoorTextBackground(0);
  RestCursor();
}

void ClearMenuBar() {
  DoorTextColor(0);
  DoorGotoXY(17, kMenuRow);
  StdWrite(std::string(47, ' '));
  RestCursor();
}

void FadeText(uint8_t x, uint8_t y, std::string_view text) {
  ClearMenuBar();
  const uint8_t colors[6] = {8, 7, 15, 7, 8, 0};
  for (int i = 0; i < 6; ++i) {
    DoorTextColor(colors[i]);
    DoorGotoXY(x, y);
    StdWrite(text);
    RestCursor();
    if (i < 5) DoorDelay(70);
  }
}

void WallScreen() {
  DoorState.LineWritten = false;
  DoorState.LineLost = false;
  DoorState.LineRefused = false;
  DoorState.EntryCancelled = false;
  for (;;) {
    DrawWallScreen();
    for (;;) {
      // The ticks up to the next spinner step, a look for a key after each
      // but the last; while no key comes they pass in one wait.
      const KeyWaitResult waited = DoorDelayUntilKey(DoorState.LooksBeforeFrame, 1);
      if (!waited.pressed) {
        SpinnerStep(DoorState.SpinnerPhase);
        RestCursor();
        DoorState.SpinnerPhase = DoorState.SpinnerPhase == 4 ? 1 : DoorState.SpinnerPhase + 1;
        DoorState.LooksBeforeFrame = 3;
        continue;
      }
      DoorState.LooksBeforeFrame = static_cast<uint8_t>(DoorState.LooksBeforeFrame - waited.ticks);
      while (DoorKeyPressed()) DoorState.LastMenuKey = DoorReadKey();
      switch (DoorState.LastMenuKey) {
        case 13:
          Flash('\xED');
          DoorTextColor(0);
          PutAt(13, "!!!");
          PutAt(65, "!!!");
          ChooseMenuItem();
          break;
        case 75:
          Flash('<');
          SetMenuChoice(DoorState.MenuChoice <= 1 ? 4 : DoorState.MenuChoice - 1);
          DrawMenuBar();
          break;
        case 77:
          Flash('>');
          SetMenuChoice(DoorState.MenuChoice >= 4 ? 1 : DoorState.MenuChoice + 1);
          DrawMenuBar();
          break;
        default: break;
      }
      if (DoorState.LineWritten || DoorState.LineLost || DoorState.LineRefused || DoorState.QuitChosen ||
          DoorState.EntryCancelled)
        break;
    }
    // A line that could not be stored, or may not be, ends the door as a
    // stored one does.
    if (DoorState.LineWritten || DoorState.LineLost || DoorState.LineRefused || DoorState.QuitChosen) break;
  }
  DoorPlainScreen(kMenuRow);
  ClearMenuBar();
  FadeText(23, 23, kCreditLine);
}

void WriteActivityFile(std::string_view node, std::string_view dir, std::string_view text) {
  DoorState.ActivityName = "USERDOES." + std::string(node);
  const std::string path = std::string(dir) + DoorState.ActivityName;
  // Registered first: whatever ends the program from here on, the kit's exit
  // handling deletes it with its own.
  DoorAddActivityFile(path);
  if (const int err = WriteActivityLine(path, text); err != 0) FailWithRunTimeError(DosErrorFromErrno(err, true));
}

void DeleteActivityFile(std::string_view dir) {
  const std::string path = std::string(dir) + DoorState.ActivityName;
  for (int attempt = 0; attempt < 3; ++attempt)
    if (HostDelete(path)) return;
}

void TakeOverTheScreen() {
  DoorStatusLine(10);
  StatusLine.StatusLocked = true;
  Hotkeys.HotkeyTable[72] = nullptr;
  Hotkeys.HotkeyTable[80] = nullptr;
  DoorClrScr();
  ClearEntryFlags();
  DoorState.QuitChosen = false;
  SetMenuChoice(4);
}

void ReadTheWall() {
  CreateWallIfMissing();
  LoadWall();
  EntryState.TypingColor = DoorConfig.StartingColor;
}

void DoorMain(int argc, char** argv) {
  SessionInfo.ShareDirs = InstalledShareDirs();
  DoorInit();
  DoorState.NodeParameter = argc > 1 ? argv[1] : "";
  // Another host's drop file names the node itself; the command line need
  // not.
  if (argc <= 1 && !SessionInfo.Host.RaFiles) DoorState.NodeParameter = NumToText(SessionInfo.NodeNumber);
  // With the separator the kit adds to its own: "nodes" names a directory.
  DoorState.ActivityDir = SessionInfo.HostConfigRead ? DirWithSlash(HostConfigString(hostconfig::kNodeDir)) : "";
  // Another host reads no activity files: the door keeps its own beside
  // itself, where the kit keeps the node's, and the node directory (which
  // may be no place to write, as under inetd) stays as the host left it.
  if (!SessionInfo.Host.RaFiles) DoorState.ActivityDir = SessionInfo.SystemDir;
  WriteActivityFile(DoorState.NodeParameter, DoorState.ActivityDir, kActivityText);
  TakeOverTheScreen();
  LoadDoorConfig();
  StartEchoLink();
  SettleUnfinishedWallChanges();
  ReadTheWall();
  WallScreen();
  DoorClrScr();
  DoorPlainScreen(0);
  DeleteActivityFile(DoorState.ActivityDir);
  Halt(DoorState.ExitCode);
}
