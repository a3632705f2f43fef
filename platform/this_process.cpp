// The platform's state for the process it runs in. Its interface takes no
// context (TickCount, KeyboardKeyWaiting, PlatformWaitForTick and the rest are
// called from anywhere in the layers above, and by the door-program interface
// that stands on them), and signal handlers reach the waits, the links and
// the console view, and every end runs the same steps: so the process's
// clock, keyboard, waits, links, console view, command line and end are the
// parts of one object here. Each part is worked
// on only by the module that declares it, which reaches it through the
// reference its header names; the modules' own helpers are given it
// explicitly.
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/console_view_state.h"
#include "platform/exit_screen.h"
#include "platform/file_refusal.h"
#include "platform/halt.h"
#include "platform/host_options.h"
#include "platform/input_epoch.h"
#include "platform/keyboard.h"
#include "platform/link.h"
#include "platform/link_checks.h"
#include "platform/link_io.h"
#include "platform/screen_dump.h"
#include "platform/wait.h"

namespace {

struct ThisProcess {
  ClockState clock;
  ProgramCommandLine commandLine;
  HostOptionValues hostOptions;
  InputEpochCounts inputEpoch;
  KeyboardState keyboard;
  WaitState waits;
  Inherited inherited;
  LinkChoice linkChoice;
  StartedLinks startedLinks;
  ScreenDump screenDump;
  ExitScreen exitScreen;
  ConsoleView consoleView;
  FileRefusalReport refusalReport;
  ProgramEnd end;
};
ThisProcess Process;

}  // namespace

ClockState& ProcessClock = Process.clock;
ProgramCommandLine& CommandLine = Process.commandLine;
HostOptionValues& HostOptions = Process.hostOptions;
InputEpochCounts& InputEpoch = Process.inputEpoch;
KeyboardState& ProcessKeyboard = Process.keyboard;
WaitState& ProcessWaits = Process.waits;
Inherited& ProcessInherited = Process.inherited;
LinkChoice& ProcessLinkChoice = Process.linkChoice;
StartedLinks& ProcessStartedLinks = Process.startedLinks;
ScreenDump& ProcessScreenDump = Process.screenDump;
ExitScreen& ProcessExitScreen = Process.exitScreen;
FileRefusalReport& ProcessRefusalReport = Process.refusalReport;
ConsoleView& ProcessConsoleView = Process.consoleView;
ProgramEnd& ProcessEnd = Process.end;
ExitStatus& ProgramExit = Process.end.status;
