// The door from start to end: start-up order, the wall screen with its menu
// bar and spinners, the credit fade, and the door's own activity file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct DoorStateRec {
  uint8_t MenuChoice = 4;                                  // 1 HANDLE, 2 NAME, 3 ANONYMOUS, 4 QUIT
  bool MenuFlags[5] = {false, false, false, false, true};  // one-hot, [1..4]
  uint8_t SpinnerPhase = 0;
  // The spinners' tick count, as what is left of it: how many 50 ms ticks,
  // each followed by a look for a key, come before the tick that ends in the
  // next spinner step (2 on a freshly drawn screen, 3 after a step).
  uint8_t LooksBeforeFrame = 2;
  uint8_t LastMenuKey = 0;
  bool LineWritten = false;
  bool QuitChosen = false;
  bool EntryCancelled = false;
  bool LineLost = false;     // a line was entered but could not be stored
  bool LineRefused = false;  // the twit list or the post limit kept the caller from adding one
  int ExitCode = 0;          // the door's exit code at its orderly end
  std::string NodeParameter;
  std::string ActivityDir;
  std::string ActivityName;  // "USERDOES." + node parameter
};
extern DoorStateRec DoorState;

constexpr const char* kActivityText = "Writing lines in QuipWaller 1.5";
extern const char* const kCreditLine;

void RestCursor();
void DrawMenuBar();
void ClearMenuBar();
void FadeText(uint8_t x, uint8_t y, std::string_view text);
void SetMenuChoice(uint8_t choice);

void WriteActivityFile(std::string_view node, std::string_view dir, std::string_view text);
void DeleteActivityFile(std::string_view dir);

// Start-up after the activity file: the whole screen and the arrow keys for
// the door, both screens cleared, QUIT selected.
void TakeOverTheScreen();
// After the configuration: the wall read in, the typing colour set.
void ReadTheWall();

void WallScreen();

// The whole program after the kit's start-up: never returns.
[[noreturn]] void DoorMain(int argc, char** argv);
