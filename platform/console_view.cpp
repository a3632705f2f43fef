#include "platform/console_view.h"

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/console.h"
#include "platform/console_view_state.h"
#include "platform/cp437.h"
#include "platform/curses_library.h"
#include "platform/terminal_keys.h"

namespace {

// PC colour number -> curses colour number (the PC puts blue in bit 0, curses
// puts red there).
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool CodesetIsUtf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

// Only the character type is taken from the environment: number formatting
// and the rest stay "C" for the program's own text handling.
void SetUpLocale() {
  if (std::setlocale(LC_CTYPE, "") && CodesetIsUtf8()) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") && CodesetIsUtf8()) return;
  std::setlocale(LC_CTYPE, "C");
}

// Glyphs the terminal's character set cannot show as one cell get a plain
// stand-in, so columns never shift.
wchar_t AsciiStandIn(uint8_t b) {
  if (b == 0xB3 || b == 0xBA) return L'|';
  if (b == 0xC4 || b == 0xCD) return L'-';
  if (b >= 0xB4 && b <= 0xDA) return L'+';
  if ((b >= 0xB0 && b <= 0xB2) || (b >= 0xDB && b <= 0xDF) || b == 0xFE) return L'#';
  if (b == 0x00 || b == 0xFF) return L' ';
  return L'?';
}

void SetUpGlyphs(ConsoleView& v) {
  for (int b = 0; b < 256; ++b) {
    wchar_t w = static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(b)));
    v.glyph[b] = wcwidth(w) == 1 ? w : AsciiStandIn(static_cast<uint8_t>(b));
  }
}

// Pair numbers are laid out so that light grey on black, the PC's normal
// attribute, is pair 0.
int PairFor(int fg, int bg, int fgCount) { return bg * fgCount + (fg ^ 7); }

void SetUpColours(ConsoleView& v) {
  const CursesLibrary& c = v.curses;
  v.palette = ConsolePalette::Mono;
  if (!c.has_colors() || c.start_color() == ERR) return;
  c.assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  int fgCount;
  if (*c.colors >= 16 && *c.colorPairs >= 16 * 8) {
    v.palette = ConsolePalette::Sixteen;
    fgCount = 16;
  } else if (*c.colors >= 8 && *c.colorPairs >= 8 * 8) {
    v.palette = ConsolePalette::Eight;
    fgCount = 8;
  } else {
    return;
  }
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < fgCount; ++fg) {
      int pair = PairFor(fg, bg, fgCount);
      if (pair != 0) c.init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
    }
}

void StyleFor(ConsolePalette palette, uint8_t attr, attr_t& attrs, short& pair) {
  int fg = attr & 0x07, bright = attr & 0x08, bg = (attr >> 4) & 0x07;
  attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
  pair = 0;
  switch (palette) {
    case ConsolePalette::Sixteen:
      pair = static_cast<short>(PairFor(kPcToCurses[fg] + (bright ? 8 : 0), kPcToCurses[bg], 16));
      break;
    case ConsolePalette::Eight:
      pair = static_cast<short>(PairFor(kPcToCurses[fg], kPcToCurses[bg], 8));
      if (bright) attrs |= A_BOLD;
      break;
    case ConsolePalette::Mono:
      if (bright) attrs |= A_BOLD;
      if (bg != 0) attrs |= A_REVERSE;
      break;
  }
}

void DrawCell(const ConsoleView& v, int row, int col, Cell cell) {
  wchar_t text[2] = {v.glyph[cell.ch], L'\0'};
  attr_t attrs;
  short pair;
  StyleFor(v.palette, cell.attr, attrs, pair);
  cchar_t cc;
  v.curses.setcchar(&cc, text, attrs, pair, nullptr);
  // The bottom right cell reports an error (the cursor cannot advance) but is
  // drawn all the same.
  v.curses.mvwadd_wch(*v.curses.stdscr, row, col, &cc);
}

// Copies a terminfo string for the emergency reset, without padding marks.
void AppendCapability(const CursesLibrary& curses, EmergencyReset& e, const char* name) {
  char* s = curses.tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  for (; *s; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      const char* end = std::strchr(s, '>');
      if (end) {
        s = const_cast<char*>(end);
        continue;
      }
    }
    if (e.resetLen + 1 >= sizeof e.reset) return;
    e.reset[e.resetLen++] = *s;
  }
}

void BuildEmergencyReset(const CursesLibrary& curses, EmergencyReset& e) {
  e.resetLen = 0;
  AppendCapability(curses, e, "rmkx");
  AppendCapability(curses, e, "rmcup");
  const char tail[] = "\x1b[0m\x1b[?25h\r\n";
  if (e.resetLen + sizeof tail - 1 <= sizeof e.reset) {
    std::memcpy(e.reset + e.resetLen, tail, sizeof tail - 1);
    e.resetLen += sizeof tail - 1;
  }
}

// Ctrl-S and Ctrl-Q are keys for the program, not flow control for the tty.
void DisableFlowControl(const CursesLibrary& curses) {
  termios t;
  if (tcgetattr(STDIN_FILENO, &t) != 0) return;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
  curses.def_prog_mode();
}

bool Start(ConsoleView& view);
void Refresh(ConsoleView& view);

// The view will not come up: the sysop is told why, on the terminal it would
// have taken and through the program's report, once.
bool TellViewOff(ConsoleView& view, const std::string& why) {
  if (view.offTold) return false;
  view.offTold = true;
  const std::string line = "Local view off: " + why;
  const std::string shown = line + "\r\n";
  size_t done = 0;
  while (done < shown.size()) {
    const ssize_t n = write(STDOUT_FILENO, shown.data() + done, shown.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (view.offReport.report) view.offReport.report(view.offReport.user, line);
  return false;
}

// The view asked for comes up at the first thing that needs it.
void UpWhenWanted(ConsoleView& view) {
  if (view.wanted && !view.active) Start(view);
}

bool Start(ConsoleView& view) {
  view.wanted = false;
  if (view.active) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  SetUpLocale();
  EmergencyReset& e = view.emergency;
  e.haveIn = tcgetattr(STDIN_FILENO, &e.savedIn) == 0;
  e.haveOut = tcgetattr(STDOUT_FILENO, &e.savedOut) == 0;
  std::fflush(stdout);
  // Without the library there is no view; the door runs on without one.
  if (!view.curses.Load()) return TellViewOff(view, view.curses.failure);
  const CursesLibrary& c = view.curses;
  view.screen = c.newterm(nullptr, stdout, stdin);
  if (view.screen == nullptr) {
    const char* term = std::getenv("TERM");
    return TellViewOff(view, std::string("ncursesw cannot start on this terminal (TERM=") + (term ? term : "") + ")");
  }
  c.set_term(view.screen);
  WINDOW* window = *c.stdscr;
  c.raw();
  c.noecho();
  c.nonl();
  c.intrflush(window, FALSE);
  c.keypad(window, TRUE);
  c.meta(window, TRUE);
  c.nodelay(window, TRUE);
  c.set_escdelay(kEscDelayMs);
  DisableFlowControl(c);
  c.curs_set(1);
  SetUpColours(view);
  SetUpGlyphs(view);
  BuildEmergencyReset(c, e);
  view.active = true;
  view.wasShown = true;
  view.drawnValid = false;
  view.fullRedraw = true;
  e.armed = 1;
  Refresh(view);
  return true;
}

void Refresh(ConsoleView& view) {
  UpWhenWanted(view);
  if (!view.active) return;
  const ConsoleState& screen = LocalScreen;
  if (!view.fullRedraw && view.drawnValid && screen.generation == view.drawnGeneration) return;
  const CursesLibrary& c = view.curses;
  WINDOW* window = *c.stdscr;
  if (view.fullRedraw) {
    view.fullRedraw = false;
    view.drawnValid = false;
    c.clearok(*c.curscr, TRUE);
  }
  int rows = c.getmaxy(window), cols = c.getmaxx(window);
  if (rows > kScreenRows) rows = kScreenRows;
  if (cols > kScreenCols) cols = kScreenCols;
  for (int r = 0; r < rows; ++r)
    for (int col = 0; col < cols; ++col) {
      Cell cell = screen.At(r, col);
      Cell& was = view.drawn[r][col];
      if (view.drawnValid && was.ch == cell.ch && was.attr == cell.attr) continue;
      DrawCell(view, r, col, cell);
      was = cell;
    }
  // Cells beyond a small terminal are drawn when a resize brings them in.
  view.drawnValid = true;
  view.drawnGeneration = screen.generation;
  if (rows > 0 && cols > 0) {
    int y = screen.curY - 1, x = screen.curX - 1;
    y = y < 0 ? 0 : (y >= rows ? rows - 1 : y);
    x = x < 0 ? 0 : (x >= cols ? cols - 1 : x);
    c.wmove(window, y, x);
  }
  c.wrefresh(window);
}

void TakeDown(ConsoleView& view) {
  if (!view.active) return;
  view.active = false;
  view.emergency.armed = 0;
  view.curses.endwin();
  view.curses.delscreen(view.screen);
  view.screen = nullptr;
  if (view.emergency.haveIn) tcsetattr(STDIN_FILENO, TCSANOW, &view.emergency.savedIn);
  if (view.emergency.haveOut) tcsetattr(STDOUT_FILENO, TCSANOW, &view.emergency.savedOut);
}

}  // namespace

void ConsoleViewWant() {
  ConsoleView& view = ProcessConsoleView;
  if (view.active || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  // The program's text handling sees the same character type from its
  // start, whenever the view comes up.
  SetUpLocale();
  view.wanted = true;
}

bool ConsoleViewStart() { return Start(ProcessConsoleView); }

bool ConsoleViewActive() { return ProcessConsoleView.active || ProcessConsoleView.wanted; }
bool ConsoleViewWasShown() { return ProcessConsoleView.wasShown; }

std::string ConsoleViewTerminalText(std::string_view bytes) {
  const ConsoleView& view = ProcessConsoleView;
  if (!view.wasShown) return std::string(bytes);  // no glyphs chosen for any terminal
  return GlyphsInLocale(bytes, view.glyph);
}

void ConsoleViewRefresh() { Refresh(ProcessConsoleView); }

void ConsoleViewSetOffReport(ViewOffReport report) { ProcessConsoleView.offReport = report; }

void ConsoleViewStop() {
  ConsoleView& view = ProcessConsoleView;
  UpWhenWanted(view);
  TakeDown(view);
}

void ConsoleViewWithdraw() {
  ConsoleView& view = ProcessConsoleView;
  view.wanted = false;
  TakeDown(view);
}

void ConsoleViewEmergencyRestore() {
  EmergencyReset& e = ProcessConsoleView.emergency;
  if (!e.armed) return;
  e.armed = 0;
  if (e.haveIn) tcsetattr(STDIN_FILENO, TCSANOW, &e.savedIn);
  if (e.haveOut) tcsetattr(STDOUT_FILENO, TCSANOW, &e.savedOut);
  size_t done = 0;
  while (done < e.resetLen) {
    ssize_t n = write(STDOUT_FILENO, e.reset + done, e.resetLen - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void ConsoleViewReadKeys(std::string& out) {
  ConsoleView& view = ProcessConsoleView;
  UpWhenWanted(view);
  if (!view.active) return;
  if (ReadTerminalKeys(view.curses, out)) view.fullRedraw = true;
}

int ConsoleViewInputFd() {
  ConsoleView& view = ProcessConsoleView;
  UpWhenWanted(view);
  return view.active ? STDIN_FILENO : -1;
}
