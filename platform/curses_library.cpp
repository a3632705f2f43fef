#include "platform/curses_library.h"

#include <dlfcn.h>

#include <string>

#if NCURSES_REENTRANT
#error "the view reads stdscr, curscr, COLORS and COLOR_PAIRS as variables"
#endif

namespace {

// Looks `name` up in the library (and the ones it brings, terminfo's among
// them) into `entry`.
template <typename T>
bool Bind(void* library, const char* name, T& entry) {
  void* found = dlsym(library, name);
  if (found == nullptr) return false;
  entry = reinterpret_cast<T>(found);
  return true;
}

}  // namespace

bool CursesLibrary::Load() { return LoadFrom(QUIP_CURSES_LIBRARY); }

bool CursesLibrary::LoadFrom(const char* file) {
  if (loaded) return true;
  // A library that was not there does not come later in the same run.
  if (!failure.empty()) return false;
  // Bound lazily: only the functions a view calls are ever resolved.
  void* library = dlopen(file, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    failure = std::string("cannot load ") + file + ": " + dlerror();
    return false;
  }
  CursesLibrary c;
  const bool all =
      Bind(library, "newterm", c.newterm) && Bind(library, "set_term", c.set_term) &&
      Bind(library, "delscreen", c.delscreen) && Bind(library, "endwin", c.endwin) && Bind(library, "raw", c.raw) &&
      Bind(library, "noecho", c.noecho) && Bind(library, "nonl", c.nonl) && Bind(library, "intrflush", c.intrflush) &&
      Bind(library, "keypad", c.keypad) && Bind(library, "meta", c.meta) && Bind(library, "nodelay", c.nodelay) &&
      Bind(library, "set_escdelay", c.set_escdelay) && Bind(library, "def_prog_mode", c.def_prog_mode) &&
      Bind(library, "curs_set", c.curs_set) && Bind(library, "has_colors", c.has_colors) &&
      Bind(library, "start_color", c.start_color) && Bind(library, "assume_default_colors", c.assume_default_colors) &&
      Bind(library, "init_pair", c.init_pair) && Bind(library, "setcchar", c.setcchar) &&
      Bind(library, "mvwadd_wch", c.mvwadd_wch) && Bind(library, "clearok", c.clearok) &&
      Bind(library, "getmaxy", c.getmaxy) && Bind(library, "getmaxx", c.getmaxx) && Bind(library, "wmove", c.wmove) &&
      Bind(library, "wrefresh", c.wrefresh) && Bind(library, "wget_wch", c.wget_wch) &&
      Bind(library, "wtimeout", c.wtimeout) && Bind(library, "keyname", c.keyname) &&
      Bind(library, "tigetstr", c.tigetstr) && Bind(library, "stdscr", c.stdscr) && Bind(library, "curscr", c.curscr) &&
      Bind(library, "COLORS", c.colors) && Bind(library, "COLOR_PAIRS", c.colorPairs);
  if (!all) {
    // The loader's text names the entry that is missing.
    const char* why = dlerror();
    failure = std::string("cannot load ") + file + ": " + (why ? why : "an entry is missing");
    dlclose(library);
    return false;
  }
  c.loaded = true;
  *this = c;
  return true;
}
