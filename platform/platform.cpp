#include "platform/platform.h"

#include <csignal>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/console_view.h"
#include "platform/halt.h"
#include "platform/input_news.h"
#include "platform/keyboard.h"
#include "platform/link.h"
#include "platform/screen_dump.h"
#include "platform/wait.h"

namespace {

void FinalDump() { ScreenDumpNow(); }
void StopView() { ConsoleViewStop(); }
// The file flags of standard input and of the caller's link belong to open
// files that others share: they are put back on every way out.
void StopNews() { NewsUnwatchAll(); }

void OnFatalSignal(int signo) {
  NewsUnwatchAll();
  ConsoleViewEmergencyRestore();
  signal(signo, SIG_DFL);
  raise(signo);
}

}  // namespace

void PlatformStart(int& argc, char** argv) {
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screen-dump") == 0 && i + 1 < argc) {
      ScreenDumpSetPath(argv[++i]);
    } else if (std::strncmp(argv[i], "--screen-dump=", 14) == 0) {
      ScreenDumpSetPath(argv[i] + 14);
    } else if (int used = LinkParseOption(argc, argv, i)) {
      i += used - 1;
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  argv[argc] = nullptr;

  ConsoleReset();
  AddPlatformTeardown(FinalDump);
  AddPlatformTeardown(StopView);
  AddPlatformTeardown(StopNews);
  // A caller on standard input and output leaves the sysop no screen and no
  // keyboard here.
  if (!LinkUsesStdio()) {
    ConsoleViewStart();
    KeyboardStart();
  }
  PlatformInstallSignals();
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(s, OnFatalSignal);
}

void PlatformCallerOnStdio() {
  LinkSetCallerOnStdio();
  ConsoleViewStop();
  KeyboardReset();
}
