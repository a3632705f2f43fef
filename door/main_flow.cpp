#include "door/main_flow.h"

#include "door/door_config.h"
#include "door/echo_export.h"
#include "door/line_entry.h"
#include "door/menu_bar.h"
#include "door/share_dirs.h"
#include "door/wall_display.h"
#include "door/wall_layout.h"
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

const char* const kCreditLine = "QuipWall 1.5 \xFA scrawl it, leave it, call again";

using namespace wall_layout;

namespace {

void PutAt(int x, std::string_view text) {
  DoorGotoXY(static_cast<uint8_t>(x), kMenuRow);
  WriteText(text);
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
  PutAt(kLeftSpinnerColumn, "[");
  PutAt(kLeftSpinnerColumn + 2, "]");
  DoorTextColor(13);
  PutAt(kLeftSpinnerColumn + 1, m);
  DoorTextColor(8);
  PutAt(kRightSpinnerColumn, "[");
  PutAt(kRightSpinnerColumn + 2, "]");
  DoorTextColor(13);
  PutAt(kRightSpinnerColumn + 1, m);
  RestCursor();
  DoorDelay(150);
}

void SpinnerStep(uint8_t phase) {
  if (!Animated()) return;
  switch (phase) {
    case 1:
      DoorTextColor(8);
      PutAt(kLeftSpinnerColumn, "[");
      PutAt(kLeftSpinnerColumn + 2, "]");
      DoorTextColor(15);
      PutAt(kLeftSpinnerColumn + 1, "|");
      PutAt(kRightSpinnerColumn, "[-]");
      break;
    case 2:
      DoorTextColor(7);
      PutAt(kLeftSpinnerColumn, "[");
      PutAt(kLeftSpinnerColumn + 2, "]");
      DoorTextColor(15);
      PutAt(kLeftSpinnerColumn + 1, "/");
      PutAt(kRightSpinnerColumn + 1, "\\");
      DoorTextColor(7);
      PutAt(kRightSpinnerColumn + 2, "]");
      PutAt(kRightSpinnerColumn, "[");
      break;
    case 3:
      DoorTextColor(15);
      PutAt(kLeftSpinnerColumn, "[-]");
      PutAt(kRightSpinnerColumn + 1, "|");
      DoorTextColor(8);
      PutAt(kRightSpinnerColumn + 2, "]");
      PutAt(kRightSpinnerColumn, "[");
      break;
    case 4:
      DoorTextColor(7);
      PutAt(kLeftSpinnerColumn, "[");
      PutAt(kLeftSpinnerColumn + 2, "]");
      DoorTextColor(15);
      PutAt(kLeftSpinnerColumn + 1, "\\");
      PutAt(kRightSpinnerColumn + 1, "/");
      DoorTextColor(7);
      PutAt(kRightSpinnerColumn + 2, "]");
      PutAt(kRightSpinnerColumn, "[");
      break;
    default: break;
  }
}

void DrawWallScreen(DoorRun& door) {
  DoorPlainScreen(kMenuRow);
  DoorDisplayFile("quipwall", "Ss", 0);
  door.EntryCancelled = false;
  DoorTextColor(0);
  DoorGotoXY(kRestColumn, kRestRow);
  WriteText(" ");
  DoorTextColor(door.config.StartingColor);
  DoorGotoXY(kTypingColourColumn, kRestRow);
  WriteText(" ");
  RestCursor();
  DrawWall(door.config);
  DrawMenuBar(door.MenuChoice);
  door.LooksBeforeFrame = 2;
}

void ChooseMenuItem(DoorRun& door) {
  switch (door.MenuChoice) {
    case MenuItem::Handle:
    case MenuItem::Name:
    case MenuItem::Anonymous: {
      ClearEntryFlags(door.entry);
      std::string author;
      if (door.MenuChoice == MenuItem::Handle) {
        author = CallerHandle();
      } else if (door.MenuChoice == MenuItem::Name) {
        author = CallerName();
      } else {
        author = door.config.AnonymousString;
      }
      EnterLine(door, author);
      break;
    }
    case MenuItem::Quit: door.QuitChosen = true; break;
  }
}

// The items round the bar, left and right.
MenuItem ItemLeftOf(MenuItem item) {
  const int i = static_cast<int>(item);
  return static_cast<MenuItem>(i == 0 ? kMenuItems - 1 : i - 1);
}
MenuItem ItemRightOf(MenuItem item) {
  const int i = static_cast<int>(item);
  return static_cast<MenuItem>(i == kMenuItems - 1 ? 0 : i + 1);
}

}  // namespace

void WallScreen(DoorRun& door) {
  door.LineWritten = false;
  door.LineLost = false;
  door.LineRefused = false;
  for (;;) {
    DrawWallScreen(door);
    for (;;) {
      // The ticks up to the next spinner step, a look for a key after each
      // but the last; while no key comes they pass in one wait.
      const KeyWaitResult waited = DoorDelayUntilKey(door.LooksBeforeFrame, 1);
      if (!waited.pressed) {
        SpinnerStep(door.SpinnerPhase);
        RestCursor();
        door.SpinnerPhase = door.SpinnerPhase == 4 ? 1 : door.SpinnerPhase + 1;
        door.LooksBeforeFrame = 3;
        continue;
      }
      door.LooksBeforeFrame = static_cast<uint8_t>(door.LooksBeforeFrame - waited.ticks);
      while (DoorKeyPressed()) door.LastMenuKey = DoorReadKey();
      switch (door.LastMenuKey) {
        case 13:
          Flash('\xED');
          DoorTextColor(0);
          PutAt(kLeftSpinnerColumn, "!!!");
          PutAt(kRightSpinnerColumn, "!!!");
          ChooseMenuItem(door);
          break;
        case 75:
          Flash('<');
          door.MenuChoice = ItemLeftOf(door.MenuChoice);
          DrawMenuBar(door.MenuChoice);
          break;
        case 77:
          Flash('>');
          door.MenuChoice = ItemRightOf(door.MenuChoice);
          DrawMenuBar(door.MenuChoice);
          break;
        default: break;
      }
      if (door.LineWritten || door.LineLost || door.LineRefused || door.QuitChosen || door.EntryCancelled) break;
    }
    // A line that could not be stored, or may not be, ends the door as a
    // stored one does.
    if (door.LineWritten || door.LineLost || door.LineRefused || door.QuitChosen) break;
  }
  DoorPlainScreen(kMenuRow);
  ClearMenuBar();
  FadeText(kCreditColumn, kMenuRow, kCreditLine);
}

void WriteActivityFile(DoorRun& door, std::string_view node, std::string_view dir, std::string_view text) {
  door.ActivityName = "USERDOES." + std::string(node);
  const std::string path = std::string(dir) + door.ActivityName;
  // Registered first: whatever ends the program from here on, the kit's exit
  // handling deletes it with its own.
  DoorAddActivityFile(path);
  if (const int err = WriteActivityLine(path, text); err != 0) FailWithRunTimeError(DosErrorFromErrno(err, true));
}

void DeleteActivityFile(const DoorRun& door, std::string_view dir) {
  const std::string path = std::string(dir) + door.ActivityName;
  for (int attempt = 0; attempt < 3; ++attempt)
    if (HostDelete(path)) return;
}

void TakeOverTheScreen(DoorRun& door) {
  DoorStatusLine(10);
  ThisSession().statusLine.StatusLocked = true;
  ThisSession().hotkeys.HotkeyTable[keycode::kUp] = nullptr;
  ThisSession().hotkeys.HotkeyTable[keycode::kDown] = nullptr;
  DoorClrScr();
  ClearEntryFlags(door.entry);
  door.QuitChosen = false;
  door.MenuChoice = MenuItem::Quit;
}

void ReadTheWall(DoorRun& door) {
  CreateWallIfMissing();
  LoadWall();
  door.entry.TypingColor = door.config.StartingColor;
}

void DoorMain(int argc, char** argv, const PostRules& rules) {
  // The one run of the wall this process serves.
  DoorRun door;
  door.rules = rules;
  ThisHost().info.ShareDirs = InstalledShareDirs();
  DoorInit();
  door.NodeParameter = argc > 1 ? argv[1] : "";
  // Another host's drop file names the node itself; the command line need
  // not.
  if (argc <= 1 && !ThisHost().info.Host.RaFiles) door.NodeParameter = NumToText(ThisHost().info.NodeNumber);
  // With the separator the kit adds to its own: "nodes" names a directory.
  door.ActivityDir = ThisHost().info.HostConfigRead ? DirWithSlash(HostConfigString(hostconfig::kNodeDir)) : "";
  // Another host reads no activity files: the door keeps its own beside
  // itself, where the kit keeps the node's, and the node directory (which
  // may be no place to write, as under inetd) stays as the host left it.
  if (!ThisHost().info.Host.RaFiles) door.ActivityDir = ThisHost().info.SystemDir;
  WriteActivityFile(door, door.NodeParameter, door.ActivityDir, kActivityText);
  TakeOverTheScreen(door);
  LoadDoorConfig(door.config);
  StartEchoLink(door.echo);
  SettleUnfinishedWallChanges();
  ReadTheWall(door);
  WallScreen(door);
  DoorClrScr();
  DoorPlainScreen(0);
  DeleteActivityFile(door, door.ActivityDir);
  Halt(door.ExitCode);
}
