#include "platform/console_view.h"

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/console.h"
#include "platform/cp437.h"

// Functions rather than macros: curses' macros (erase, timeout, ...) collide
// with ordinary C++ names.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace {

// A lone Esc and the start of an Alt combination look alike; the byte after
// an Alt's Esc arrives with it, a key typed after Esc takes far longer.
constexpr int kEscDelayMs = 25;

// PC colour number -> curses colour number (the PC puts blue in bit 0, curses
// puts red there).
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class Palette { Mono, Eight, Sixteen };

struct ViewState {
  SCREEN* screen = nullptr;
  bool wanted = false;  // to come up when first needed
  bool active = false;
  bool wasShown = false;
  Palette palette = Palette::Mono;
  wchar_t glyph[256];
  Cell drawn[kScreenRows][kScreenCols];  // what the terminal shows now
  bool drawnValid = false;
  uint64_t drawnGeneration = 0;
  bool fullRedraw = false;
};
ViewState view;

// For the fatal signal handler: nothing there may allocate or call curses.
struct EmergencyState {
  volatile sig_atomic_t armed = 0;
  bool haveIn = false, haveOut = false;
  termios savedIn{}, savedOut{};
  char reset[256];
  size_t resetLen = 0;
};
EmergencyState emergency;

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

void SetUpGlyphs() {
  for (int b = 0; b < 256; ++b) {
    wchar_t w = static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(b)));
    view.glyph[b] = wcwidth(w) == 1 ? w : AsciiStandIn(static_cast<uint8_t>(b));
  }
}

// Pair numbers are laid out so that light grey on black, the PC's normal
// attribute, is pair 0.
int PairFor(int fg, int bg, int fgCount) { return bg * fgCount + (fg ^ 7); }

void SetUpColours() {
  view.palette = Palette::Mono;
  if (!has_colors() || start_color() == ERR) return;
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  int fgCount;
  if (COLORS >= 16 && COLOR_PAIRS >= 16 * 8) {
    view.palette = Palette::Sixteen;
    fgCount = 16;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
    view.palette = Palette::Eight;
    fgCount = 8;
  } else {
    return;
  }
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < fgCount; ++fg) {
      int pair = PairFor(fg, bg, fgCount);
      if (pair != 0) init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
    }
}

void StyleFor(uint8_t attr, attr_t& attrs, short& pair) {
  int fg = attr & 0x07, bright = attr & 0x08, bg = (attr >> 4) & 0x07;
  attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
  pair = 0;
  switch (view.palette) {
    case Palette::Sixteen:
      pair = static_cast<short>(PairFor(kPcToCurses[fg] + (bright ? 8 : 0), kPcToCurses[bg], 16));
      break;
    case Palette::Eight:
      pair = static_cast<short>(PairFor(kPcToCurses[fg], kPcToCurses[bg], 8));
      if (bright) attrs |= A_BOLD;
      break;
    case Palette::Mono:
      if (bright) attrs |= A_BOLD;
      if (bg != 0) attrs |= A_REVERSE;
      break;
  }
}

void DrawCell(int row, int col, Cell cell) {
  wchar_t text[2] = {view.glyph[cell.ch], L'\0'};
  attr_t attrs;
  short pair;
  StyleFor(cell.attr, attrs, pair);
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  // The bottom right cell reports an error (the cursor cannot advance) but is
  // drawn all the same.
  mvwadd_wch(stdscr, row, col, &cc);
}

// Copies a terminfo string for the emergency reset, without padding marks.
void AppendCapability(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  for (; *s; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      const char* end = std::strchr(s, '>');
      if (end) {
        s = const_cast<char*>(end);
        continue;
      }
    }
    if (emergency.resetLen + 1 >= sizeof emergency.reset) return;
    emergency.reset[emergency.resetLen++] = *s;
  }
}

void BuildEmergencyReset() {
  emergency.resetLen = 0;
  AppendCapability("rmkx");
  AppendCapability("rmcup");
  const char tail[] = "\x1b[0m\x1b[?25h\r\n";
  if (emergency.resetLen + sizeof tail - 1 <= sizeof emergency.reset) {
    std::memcpy(emergency.reset + emergency.resetLen, tail, sizeof tail - 1);
    emergency.resetLen += sizeof tail - 1;
  }
}

// Ctrl-S and Ctrl-Q are keys for the program, not flow control for the tty.
void DisableFlowControl() {
  termios t;
  if (tcgetattr(STDIN_FILENO, &t) != 0) return;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
  def_prog_mode();
}

bool ReadTerminalKey(TerminalKey& key) {
  wint_t ch;
  int r = wget_wch(stdscr, &ch);
  if (r == ERR) return false;
  key.isKeyCode = r == KEY_CODE_YES;
  key.value = static_cast<int>(ch);
  key.name = {};
  if (key.isKeyCode && key.value > KEY_MAX) {
    const char* name = keyname(key.value);
    if (name) key.name = name;
  }
  return true;
}

bool IsResize(const TerminalKey& key) { return key.isKeyCode && key.value == KEY_RESIZE; }

// The view asked for comes up at the first thing that needs it.
void UpWhenWanted() {
  if (view.wanted && !view.active) ConsoleViewStart();
}

void TakeDown() {
  if (!view.active) return;
  view.active = false;
  emergency.armed = 0;
  endwin();
  delscreen(view.screen);
  view.screen = nullptr;
  if (emergency.haveIn) tcsetattr(STDIN_FILENO, TCSANOW, &emergency.savedIn);
  if (emergency.haveOut) tcsetattr(STDOUT_FILENO, TCSANOW, &emergency.savedOut);
}

// ---- Key translation ----

void Extended(std::string& out, int scan) {
  out.push_back('\0');
  out.push_back(static_cast<char>(scan));
}

// Scan codes of the letter keys, a to z.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// ncurses numbers the function keys with their modifiers folded in, as xterm
// reports them: F13-F24 are Shift-F1..F12, F25-F36 Ctrl, F49-F60 Alt.
int FunctionKeyScan(int n) {
  static constexpr int kFirst[4] = {59, 84, 94, 104};      // F1..F10 of each group
  static constexpr int kEleven[4] = {133, 135, 137, 139};  // F11 of each group
  int group, k;
  if (n >= 1 && n <= 12) {
    group = 0, k = n;
  } else if (n >= 13 && n <= 24) {
    group = 1, k = n - 12;
  } else if (n >= 25 && n <= 36) {
    group = 2, k = n - 24;
  } else if (n >= 49 && n <= 60) {
    group = 3, k = n - 48;
  } else {
    return 0;
  }
  return k <= 10 ? kFirst[group] + k - 1 : kEleven[group] + k - 11;
}

struct NamedKey {
  const char* name;
  int scan;
};
// Keys the terminal description defines by name, with modifiers: 5 is Ctrl,
// 3 is Alt, 2 (and the bare names) is Shift, which the PC ignores here.
constexpr NamedKey kNamedKeys[] = {
    {"kLFT5", 115}, {"kRIT5", 116}, {"kEND5", 117}, {"kNXT5", 118}, {"kHOM5", 119}, {"kPRV5", 132},
    {"kUP5", 141},  {"kDN5", 145},  {"kIC5", 146},  {"kDC5", 147},  {"kHOM3", 151}, {"kUP3", 152},
    {"kPRV3", 153}, {"kLFT3", 155}, {"kRIT3", 157}, {"kEND3", 159}, {"kDN3", 160},  {"kNXT3", 161},
    {"kIC3", 162},  {"kDC3", 163},  {"kUP", 72},    {"kDN", 80},    {"kUP2", 72},   {"kDN2", 80},
};

// The PC scan code of a key code, 0 for none; Backspace and keypad Enter are
// ordinary bytes and handled by the caller.
int KeyCodeScan(const TerminalKey& key) {
  switch (key.value) {
    case KEY_UP:
    case KEY_SR: return 72;
    case KEY_DOWN:
    case KEY_SF: return 80;
    case KEY_LEFT:
    case KEY_SLEFT: return 75;
    case KEY_RIGHT:
    case KEY_SRIGHT: return 77;
    case KEY_HOME:
    case KEY_A1:
    case KEY_FIND:
    case KEY_SHOME: return 71;
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT:
    case KEY_SEND: return 79;
    case KEY_PPAGE:
    case KEY_A3:
    case KEY_SPREVIOUS: return 73;
    case KEY_NPAGE:
    case KEY_C3:
    case KEY_SNEXT: return 81;
    case KEY_B2: return 76;
    case KEY_IC:
    case KEY_SIC: return 82;
    case KEY_DC:
    case KEY_SDC: return 83;
    case KEY_BTAB: return 15;
    default: break;
  }
  if (key.value >= KEY_F(1) && key.value <= KEY_F(63)) return FunctionKeyScan(key.value - KEY_F0);
  for (const NamedKey& k : kNamedKeys)
    if (key.name == k.name) return k.scan;
  return 0;
}

// The scan code of Alt with a character key, 0 for none.
int AltCharScan(int c) {
  if (c >= 'a' && c <= 'z') return kLetterScan[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetterScan[c - 'A'];
  if (c >= '1' && c <= '9') return 120 + (c - '1');
  if (c == '0') return 129;
  if (c == '-') return 130;
  if (c == '=') return 131;
  return 0;
}

// A character as a code page 437 byte; -1 when the code page has no such
// character.
int CharByte(int c) {
  if (c == 0x7F) return 0x08;  // the Backspace key of most terminals
  if (c >= 0 && c < 0x80) return c;
  for (int b = 0x80; b <= 0xFF; ++b)
    if (static_cast<int>(Cp437ToUnicode(static_cast<uint8_t>(b))) == c) return b;
  return -1;
}

}  // namespace

void TranslateTerminalKey(const TerminalKey& key, bool alt, std::string& out) {
  if (key.isKeyCode) {
    if (key.value == KEY_BACKSPACE || key.value == KEY_ENTER) {
      if (alt) out.push_back('\x1b');
      out.push_back(key.value == KEY_BACKSPACE ? '\x08' : '\r');
      return;
    }
    int scan = KeyCodeScan(key);
    if (scan == 0) return;
    if (alt) {
      // Some terminals send Alt-Fn as Esc and Fn.
      int n = key.value - KEY_F0;
      if (n >= 1 && n <= 12) {
        Extended(out, FunctionKeyScan(n + 48));
        return;
      }
      out.push_back('\x1b');
    }
    Extended(out, scan);
    return;
  }
  if (alt) {
    int scan = AltCharScan(key.value);
    if (scan != 0) {
      Extended(out, scan);
      return;
    }
  }
  int b = CharByte(key.value);
  if (b < 0) return;
  if (alt) out.push_back('\x1b');
  out.push_back(static_cast<char>(b));
}

void ConsoleViewWant() {
  if (view.active || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  // The program's text handling sees the same character type from its
  // start, whenever the view comes up.
  SetUpLocale();
  view.wanted = true;
}

bool ConsoleViewStart() {
  view.wanted = false;
  if (view.active) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  SetUpLocale();
  emergency.haveIn = tcgetattr(STDIN_FILENO, &emergency.savedIn) == 0;
  emergency.haveOut = tcgetattr(STDOUT_FILENO, &emergency.savedOut) == 0;
  std::fflush(stdout);
  view.screen = newterm(nullptr, stdout, stdin);
  if (view.screen == nullptr) return false;
  set_term(view.screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  DisableFlowControl();
  curs_set(1);
  SetUpColours();
  SetUpGlyphs();
  BuildEmergencyReset();
  view.active = true;
  view.wasShown = true;
  view.drawnValid = false;
  view.fullRedraw = true;
  emergency.armed = 1;
  ConsoleViewRefresh();
  return true;
}

bool ConsoleViewActive() { return view.active || view.wanted; }
bool ConsoleViewWasShown() { return view.wasShown; }

std::string ConsoleViewTerminalText(std::string_view bytes) {
  if (!view.wasShown) return std::string(bytes);  // no glyphs chosen for any terminal
  return GlyphsInLocale(bytes, view.glyph);
}

void ConsoleViewRefresh() {
  UpWhenWanted();
  if (!view.active) return;
  if (!view.fullRedraw && view.drawnValid && LocalScreen.generation == view.drawnGeneration) return;
  if (view.fullRedraw) {
    view.fullRedraw = false;
    view.drawnValid = false;
    clearok(curscr, TRUE);
  }
  int rows = getmaxy(stdscr), cols = getmaxx(stdscr);
  if (rows > kScreenRows) rows = kScreenRows;
  if (cols > kScreenCols) cols = kScreenCols;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      Cell cell = LocalScreen.At(r, c);
      Cell& was = view.drawn[r][c];
      if (view.drawnValid && was.ch == cell.ch && was.attr == cell.attr) continue;
      DrawCell(r, c, cell);
      was = cell;
    }
  // Cells beyond a small terminal are drawn when a resize brings them in.
  view.drawnValid = true;
  view.drawnGeneration = LocalScreen.generation;
  if (rows > 0 && cols > 0) {
    int y = LocalScreen.curY - 1, x = LocalScreen.curX - 1;
    y = y < 0 ? 0 : (y >= rows ? rows - 1 : y);
    x = x < 0 ? 0 : (x >= cols ? cols - 1 : x);
    wmove(stdscr, y, x);
  }
  wrefresh(stdscr);
}

void ConsoleViewStop() {
  UpWhenWanted();
  TakeDown();
}

void ConsoleViewWithdraw() {
  view.wanted = false;
  TakeDown();
}

void ConsoleViewEmergencyRestore() {
  if (!emergency.armed) return;
  emergency.armed = 0;
  if (emergency.haveIn) tcsetattr(STDIN_FILENO, TCSANOW, &emergency.savedIn);
  if (emergency.haveOut) tcsetattr(STDOUT_FILENO, TCSANOW, &emergency.savedOut);
  size_t done = 0;
  while (done < emergency.resetLen) {
    ssize_t n = write(STDOUT_FILENO, emergency.reset + done, emergency.resetLen - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void ConsoleViewReadKeys(std::string& out) {
  UpWhenWanted();
  if (!view.active) return;
  TerminalKey key{};
  while (ReadTerminalKey(key)) {
    if (IsResize(key)) {
      view.fullRedraw = true;
      continue;
    }
    bool alt = false;
    if (!key.isKeyCode && key.value == 0x1B) {
      TerminalKey next{};
      wtimeout(stdscr, kEscDelayMs);
      bool more = ReadTerminalKey(next);
      wtimeout(stdscr, 0);
      if (more && IsResize(next)) {
        view.fullRedraw = true;
      } else if (more) {
        key = next;
        alt = true;
      }
    }
    TranslateTerminalKey(key, alt, out);
  }
}

int ConsoleViewInputFd() {
  UpWhenWanted();
  return view.active ? STDIN_FILENO : -1;
}
