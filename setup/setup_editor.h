// quipsetup's main screen: the picture with the current values on it, a
// marker moved over the fields by the sysop's keys, and the save prompt.
#pragma once
#include "common/quip_config.h"
#include "setup/setup_console.h"

enum SetupPanel : int {
  kPanelColours = 1,  // the colour column
  kPanelOptions = 2,  // the option panel
  kPanelQuit = 3,
};

struct SetupState {
  int Panel;
  int MarkerX, MarkerY;  // where the marker stands
  bool QuitFlag;         // the save prompt was answered: the run ends
};

// One run of the setup program, owned by whoever runs it (RunSetup, a test).
struct SetupRun {
  DoorConfig config{};  // the values being edited; the screen shows these at all times
  SetupState state{};
  SetupConsole console;
};

// Defaults, QUIPWALL.CFG, the screen with its values and the marker.
void SetupStart(SetupRun& run);
// One pass of the main loop: handles a waiting key, or waits for the next
// tick when there is none.
void SetupPass(SetupRun& run);
// The screen cleared in colour 7 for whatever runs next.
void SetupFinish(SetupRun& run);
// The whole program, up to the point where it ends with exit code 0.
void RunSetup();
