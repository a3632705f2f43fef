#include "platform/terminal_keys.h"

#include <cstdint>

#include "platform/cp437.h"
#include "platform/curses_library.h"

namespace {

bool ReadTerminalKey(const CursesLibrary& curses, TerminalKey& key) {
  wint_t ch;
  int r = curses.wget_wch(*curses.stdscr, &ch);
  if (r == ERR) return false;
  key.isKeyCode = r == KEY_CODE_YES;
  key.value = static_cast<int>(ch);
  key.name = {};
  if (key.isKeyCode && key.value > KEY_MAX) {
    const char* name = curses.keyname(key.value);
    if (name) key.name = name;
  }
  return true;
}

bool IsResize(const TerminalKey& key) { return key.isKeyCode && key.value == KEY_RESIZE; }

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

bool ReadTerminalKeys(const CursesLibrary& curses, std::string& out) {
  WINDOW* window = *curses.stdscr;
  bool resized = false;
  TerminalKey key{};
  while (ReadTerminalKey(curses, key)) {
    if (IsResize(key)) {
      resized = true;
      continue;
    }
    bool alt = false;
    if (!key.isKeyCode && key.value == 0x1B) {
      TerminalKey next{};
      curses.wtimeout(window, kEscDelayMs);
      bool more = ReadTerminalKey(curses, next);
      curses.wtimeout(window, 0);
      if (more && IsResize(next)) {
        resized = true;
      } else if (more) {
        key = next;
        alt = true;
      }
    }
    TranslateTerminalKey(key, alt, out);
  }
  return resized;
}
