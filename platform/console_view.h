// Shows the local console grid (LocalScreen) on the sysop's terminal through
// ncursesw, and gives the terminal's keys as PC key codes (terminal_keys.h
// translates them). Only used when standard input and output are a
// terminal; otherwise nothing is drawn and ncursesw is never loaded.
#pragma once
#include <string>
#include <string_view>

#include "platform/view_off_report.h"

// Asks for the view on the sysop's terminal (when stdin and stdout are
// terminals) without touching it yet: the view comes up when it is first
// needed (a refresh, a key read, a wait on the keys, or its stop, so that a
// program ending early still leaves its screen on the terminal). Until then
// the terminal may still turn out to be the caller's.
void ConsoleViewWant();
// Sets up the terminal now (when stdin and stdout are terminals). True when
// the view is up. Safe to call again.
bool ConsoleViewStart();
// True when the view is up, or asked for and not yet needed.
bool ConsoleViewActive();
// True when the view has been up at some time in this run: the sysop's
// terminal is where the program's screen was.
bool ConsoleViewWasShown();
// Code page 437 text as the view shows it on this terminal: the same glyphs
// in the terminal's character set, or plain stand-ins where it has none.
std::string ConsoleViewTerminalText(std::string_view bytes);

// Draws whatever changed in LocalScreen since the last refresh, and the cursor.
void ConsoleViewRefresh();

// Restores the terminal; a view asked for and never needed comes up first.
// Idempotent; called on every way out.
void ConsoleViewStop();

// The terminal is the caller's: the view is taken down unseen if it is up,
// and never comes up. Nothing is drawn or restored on a terminal the view
// never set up.
void ConsoleViewWithdraw();

// Restores the terminal from a fatal signal handler (no allocation).
void ConsoleViewEmergencyRestore();

// Reads every key the terminal has ready, without blocking, and appends them as
// PC key codes: a byte, or 00h followed by the scan code for an extended key
// (arrows, F1-F10, Alt-letters, Alt-F1..F10, Home/End/PgUp/PgDn/Ins/Del).
void ConsoleViewReadKeys(std::string& out);

// The descriptor to wait on for terminal keys, -1 when the view is not up.
int ConsoleViewInputFd();

// When the view cannot come up on the sysop's terminal (ncursesw cannot be
// loaded, or cannot start there), the program runs without one: the line
// that says why ("Local view off: ...") is written on that terminal where the
// view would have started, and handed to the report, once a run.
void ConsoleViewSetOffReport(ViewOffReport report);
