// The sysop's terminal keys, as ncurses reports them, turned into PC key
// codes: a byte, or 00h followed by the scan code for an extended key
// (arrows, F1-F10, Alt-letters, Alt-F1..F10, Home/End/PgUp/PgDn/Ins/Del).
#pragma once
#include <string>
#include <string_view>

struct CursesLibrary;

// A lone Esc and the start of an Alt combination look alike; the byte after
// an Alt's Esc arrives with it, a key typed after Esc takes far longer.
constexpr int kEscDelayMs = 25;

// One key as ncurses reports it: a character (isKeyCode false) or a key code
// (KEY_UP, KEY_F(1), ...). Keys the terminal description defines beyond the
// fixed codes (Ctrl-Left is "kLFT5") come with ncurses' name for them.
struct TerminalKey {
  bool isKeyCode;
  int value;
  std::string_view name;
};

// Appends the PC key codes for one terminal key. `alt` means the key came
// right behind an Esc, which is how terminals send Alt combinations; an Alt
// combination the PC has no code for keeps its Esc. Keys without a PC
// equivalent append nothing.
void TranslateTerminalKey(const TerminalKey& key, bool alt, std::string& out);

// Reads every key the terminal has ready, without blocking, and appends
// their PC key codes. True when the terminal's size changed among them.
bool ReadTerminalKeys(const CursesLibrary& curses, std::string& out);
