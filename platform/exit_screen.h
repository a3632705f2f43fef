// What the sysop reads after a failure: when the program ends, the rows of the
// local console that show something (and any notes) are printed on the
// sysop's terminal once the full-screen view is gone, or, when the screen was
// never shown on a terminal (a launcher, --stdio, no tty), written to
// standard error as one "PROGRAM: text" line each, in UTF-8.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// At the end, leave what the console shows readable.
void ExitScreenKeep();
// The same, with one more line after the console's rows (code page 437 text).
void ExitScreenNote(std::string_view text);

// Teardown step (registered by PlatformStart after the view stops); shows
// nothing unless asked to.
void ExitScreenShow();

// Whether the end shows the console's rows, and the notes after them.
struct ExitScreen {
  bool keep = false;
  std::vector<std::string> notes;
};
// The process's own (platform/this_process.cpp).
extern ExitScreen& ProcessExitScreen;
