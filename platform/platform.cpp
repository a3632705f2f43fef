#include "platform/platform.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/console_view.h"
#include "platform/exit_screen.h"
#include "platform/file_refusal.h"
#include "platform/halt.h"
#include "platform/hostfs.h"
#include "platform/keyboard.h"
#include "platform/link.h"
#include "platform/link_checks.h"
#include "platform/screen_dump.h"
#include "platform/wait.h"

namespace {

// The platform's own steps at every end reach the process's state through
// their modules, so they take no user pointer of their own.
void FinalDump(void*) { ScreenDumpNow(); }
void StopView(void*) { ConsoleViewStop(); }
// The caller's link goes back as the host lent it on every way out, even
// one that skipped the link's own release.
void HandBackLinks(void*) { LinkHandBackAll(); }
void CloseDialled(void*) { LinkCloseDialled(); }
void ShowExitScreen(void*) { ExitScreenShow(); }

void OnFatalSignal(int signo) {
  LinkHandBackAll();
  ConsoleViewEmergencyRestore();
  signal(signo, SIG_DFL);
  raise(signo);
}

// An option rather than a word: "--name", or "-" and a letter. Words that
// begin with a dash and a digit stay words.
bool LooksLikeOption(const char* a) {
  return a[0] == '-' && ((a[1] == '-' && a[2] != '\0') || (a[1] != '\0' && a[1] != '-' && (a[1] < '0' || a[1] > '9')));
}

// Takes the platform's options off the command line and refuses what no one
// takes. Runs before anything is opened, so a descriptor named on the
// command line is still the caller's own when it is checked.
void TakePlatformOptions(int& argc, char** argv) {
  int out = 1;
  bool words = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!words && std::strcmp(a, "--") == 0) {
      words = true;
      continue;
    }
    if (!words && LooksLikeOption(a)) {
      std::string path;
      if (int used = TakeOptionValue(argc, argv, i, "--screen-dump", "a file name", path)) {
        // Where it was started, whatever directory the program works in later.
        ScreenDumpSetPath(path[0] == '/' ? path : HostCurrentDir() + "/" + path);
        i += used - 1;
        continue;
      }
      if (CommandLine.TakesLink) {
        if (int used = LinkParseOption(argc, argv, i)) {
          i += used - 1;
          continue;
        }
      }
      CommandLineError(std::string("unknown option ") + a + " (" + CommandLine.Program + " --help lists the options)");
    }
    if (!CommandLine.TakesArguments)
      CommandLineError(std::string("unexpected argument \"") + a + "\" (" + CommandLine.Program + " takes none)");
    argv[out++] = argv[i];
  }
  argc = out;
  argv[argc] = nullptr;
}

// A refused file told at once on standard error, unless the full-screen
// view is on the terminal: then after it is gone.
void NoteAtTheEnd(void*, const std::string& path, const std::string& why) {
  const std::string text = FileRefusalText(path, why);
  if (ConsoleViewActive()) {
    ExitScreenNote(text);
  } else {
    std::fprintf(stderr, "%s: %s\n", CommandLine.Program, text.c_str());
  }
}

}  // namespace

void PlatformStart(int& argc, char** argv) {
  SetFileRefusalReport({nullptr, NoteAtTheEnd});
  NoteInheritedDescriptors();
  TakePlatformOptions(argc, argv);
  LinkConnectNamed();

  ConsoleReset();
  for (auto step : {FinalDump, StopView, HandBackLinks, CloseDialled, ShowExitScreen})
    AddPlatformTeardown(TeardownStep{nullptr, step});
  // A caller on the program's own terminal (standard input and output, or
  // that terminal named as the device) leaves the sysop no screen and no
  // keyboard here: the keys there are the caller's, and so would the screen
  // be. Without a keyboard no sysop hotkey can run. A drop file read later
  // may still say so: the screen is only asked for here, and comes up when
  // first needed, after the drop files.
  if (!LinkOnOwnTerminal()) {
    ConsoleViewWant();
    KeyboardStart();
  }
  PlatformInstallSignals();
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(s, OnFatalSignal);
}

void PlatformCallerOnStdio() {
  LinkSetCallerOnStdio();
  ConsoleViewWithdraw();
  KeyboardReset();
}

bool PlatformCallerOnDevice(const std::string& path) {
  if (!DeviceIsOwnTerminal(path)) return false;
  ConsoleViewWithdraw();
  KeyboardReset();
  return true;
}
