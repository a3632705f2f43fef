// Never installed or run: linked with ncursesw as a program calling it
// directly would be, so that dpkg-shlibdeps names the package of the library
// the console view loads at run time (tools/make-deb.sh). It uses the
// newest of the functions the view looks up.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

int main(int argc, char**) {
  if (argc > 100) {
    SCREEN* s = newterm(nullptr, stdout, stdin);
    set_escdelay(25);
    wint_t ch;
    wget_wch(stdscr, &ch);
    cchar_t cc;
    setcchar(&cc, L"x", A_NORMAL, 0, nullptr);
    mvwadd_wch(stdscr, 0, 0, &cc);
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    return tigetstr("rmcup") != nullptr && s != nullptr;
  }
  return 0;
}
