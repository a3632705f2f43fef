// The functions of ncursesw the sysop's console view uses, looked up when a
// view first starts: a door without a local console never loads the library,
// binds its symbols or initialises it.
#pragma once

// Functions rather than macros: curses' macros (erase, timeout, ...) collide
// with ordinary C++ names.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <string>

struct CursesLibrary {
  // Loads the library the program was built with and looks up every entry;
  // false (and nothing kept) when the library or one of them is missing,
  // `failure` then saying why ("cannot load FILE: the loader's text"). Tried
  // once: either result stays.
  bool Load();
  // The same from the file named.
  bool LoadFrom(const char* file);
  bool loaded = false;
  std::string failure;

  decltype(&::newterm) newterm = nullptr;
  decltype(&::set_term) set_term = nullptr;
  decltype(&::delscreen) delscreen = nullptr;
  decltype(&::endwin) endwin = nullptr;
  decltype(&::raw) raw = nullptr;
  decltype(&::noecho) noecho = nullptr;
  decltype(&::nonl) nonl = nullptr;
  decltype(&::intrflush) intrflush = nullptr;
  decltype(&::keypad) keypad = nullptr;
  decltype(&::meta) meta = nullptr;
  decltype(&::nodelay) nodelay = nullptr;
  decltype(&::set_escdelay) set_escdelay = nullptr;
  decltype(&::def_prog_mode) def_prog_mode = nullptr;
  decltype(&::curs_set) curs_set = nullptr;
  decltype(&::has_colors) has_colors = nullptr;
  decltype(&::start_color) start_color = nullptr;
  decltype(&::assume_default_colors) assume_default_colors = nullptr;
  decltype(&::init_pair) init_pair = nullptr;
  decltype(&::setcchar) setcchar = nullptr;
  decltype(&::mvwadd_wch) mvwadd_wch = nullptr;
  decltype(&::clearok) clearok = nullptr;
  decltype(&::getmaxy) getmaxy = nullptr;
  decltype(&::getmaxx) getmaxx = nullptr;
  decltype(&::wmove) wmove = nullptr;
  decltype(&::wrefresh) wrefresh = nullptr;
  decltype(&::wget_wch) wget_wch = nullptr;
  decltype(&::wtimeout) wtimeout = nullptr;
  decltype(&::keyname) keyname = nullptr;
  decltype(&::tigetstr) tigetstr = nullptr;
  // The library's variables, read through these once the view's screen is
  // the current one.
  WINDOW** stdscr = nullptr;
  WINDOW** curscr = nullptr;
  int* colors = nullptr;      // COLORS
  int* colorPairs = nullptr;  // COLOR_PAIRS
};
