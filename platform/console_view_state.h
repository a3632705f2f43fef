// What the console view (console_view.h) keeps: the library it draws with,
// whether it is up, the colours and glyphs it chose for the terminal, what
// the terminal shows now, and what a fatal signal restores. Worked on only by
// console_view.cpp; the process holds the one (platform/this_process.cpp).
#pragma once
#include <termios.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "platform/console.h"
#include "platform/curses_library.h"
#include "platform/view_off_report.h"

enum class ConsolePalette { Mono, Eight, Sixteen };

// What the fatal signal handler restores: nothing there may allocate or call
// curses.
struct EmergencyReset {
  volatile sig_atomic_t armed = 0;
  bool haveIn = false, haveOut = false;
  termios savedIn{}, savedOut{};
  char reset[256];
  size_t resetLen = 0;
};

// The view of the process's one local terminal, and the library it draws with.
struct ConsoleView {
  CursesLibrary curses;
  SCREEN* screen = nullptr;
  bool wanted = false;  // to come up when first needed
  bool active = false;
  bool wasShown = false;
  ConsolePalette palette = ConsolePalette::Mono;
  wchar_t glyph[256];
  Cell drawn[kScreenRows][kScreenCols];  // what the terminal shows now
  bool drawnValid = false;
  uint64_t drawnGeneration = 0;
  bool fullRedraw = false;
  EmergencyReset emergency;
  ViewOffReport offReport;
  bool offTold = false;  // the view could not come up, and the sysop was told why
};
// The process's own: standard input and output are one terminal, and the
// fatal signal handler, which can reach nothing else, restores it from there.
extern ConsoleView& ProcessConsoleView;
