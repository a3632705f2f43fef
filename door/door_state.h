// What one run of the wall screen keeps between its steps: the menu, the
// spinners, the line being typed and how the run ends. The door's main flow
// owns it and hands it to each step.
#pragma once
#include <cstdint>
#include <string>

#include "common/quip_config.h"
#include "door/echo_settings.h"
#include "door/post_rules.h"
#include "door/wall_layout.h"

// The line being typed.
struct EntryState {
  std::string AuthorLine;
  std::string PlainText;
  std::string Coded;
  uint8_t TypingColumn = 0;
  uint8_t StartColumn = 0;
  uint8_t DigitCount = 0;
  bool Entered = false;
  bool Cancelled = false;
  bool ColourChanged = false;
  uint8_t TypingColor = 15;  // the colour of the next typed character
};

struct DoorRun {
  wall_layout::MenuItem MenuChoice = wall_layout::MenuItem::Quit;  // the selected item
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
  EntryState entry;
  DoorConfig config{};  // QUIPWALL.CFG, once read
  PostRules rules;
  EchoSettings echo;  // the echo area the wall is linked to, if any
};
