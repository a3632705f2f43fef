/*
 * Checks how a key reported by curses becomes the bytes a PC keyboard would give. Each table row
 * pairs a key, and whether Esc came before it, with the expected bytes; one loop passes them all
 * to TranslateTerminalKey. Small builders make the three sorts of key: a character, a curses key
 * code, and a key known by its name.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal_keys.h"

// Must come before curses.h, which would otherwise define function-like macros with common names
// such as move and clear, and these would rewrite any later use of those names.
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace {

// An extended key is a NUL followed by its scan code. The NUL is built by count, since a "\0"
// literal would convert to an empty string.
std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// The flag separates characters from key codes, whose numbers overlap: KEY_UP is 259, which is
// also a valid Unicode character.
TerminalKey Char(int c) { return TerminalKey{false, c, {}}; }
TerminalKey Code(int k) { return TerminalKey{true, k, {}}; }
// A key the terminal description defines at run time: its code is arbitrary.
TerminalKey Named(const char* name) { return TerminalKey{true, KEY_MAX + 7, name}; }

struct Case {
  const char* what;
  TerminalKey key;
  // True when an Esc came just before the key, which is how terminals commonly send Alt.
  bool alt;
  std::string pc;
};

TEST(TranslateTerminalKey, Table) {
  // Function keys come in groups of twelve numbers, of which the first ten are tested: F13 is
  // Shift-F1 and gives 84, so F22 gives 84 + 9 = 93. Esc before F3 gives the Alt code, 104 + 2 =
  // 106. Alt with a letter gives the same code in either case. Where Alt has no code of its own,
  // the Esc is kept in front of the key's usual bytes, and a key without a PC equivalent yields
  // nothing.
  const Case cases[] = {
      {"letter", Char('a'), false, "a"},
      {"Enter", Char('\r'), false, "\r"},
      {"keypad Enter", Code(KEY_ENTER), false, "\r"},
      {"Backspace key code", Code(KEY_BACKSPACE), false, "\x08"},
      {"Backspace as DEL", Char(0x7F), false, "\x08"},
      {"Backspace as Ctrl-H", Char(0x08), false, "\x08"},
      {"Tab", Char('\t'), false, "\t"},
      {"Esc alone", Char(0x1B), false, "\x1b"},
      {"Esc Esc", Char(0x1B), true, "\x1b\x1b"},
      {"Ctrl-C", Char(0x03), false, "\x03"},
      {"Ctrl-S", Char(0x13), false, "\x13"},
      {"Up", Code(KEY_UP), false, Ext(72)},
      {"Down", Code(KEY_DOWN), false, Ext(80)},
      {"Left", Code(KEY_LEFT), false, Ext(75)},
      {"Right", Code(KEY_RIGHT), false, Ext(77)},
      {"Home", Code(KEY_HOME), false, Ext(71)},
      {"End", Code(KEY_END), false, Ext(79)},
      {"PgUp", Code(KEY_PPAGE), false, Ext(73)},
      {"PgDn", Code(KEY_NPAGE), false, Ext(81)},
      {"Ins", Code(KEY_IC), false, Ext(82)},
      {"Del", Code(KEY_DC), false, Ext(83)},
      {"F1", Code(KEY_F(1)), false, Ext(59)},
      {"F10", Code(KEY_F(10)), false, Ext(68)},
      {"Shift-F1", Code(KEY_F(13)), false, Ext(84)},
      {"Shift-F10", Code(KEY_F(22)), false, Ext(93)},
      {"Ctrl-F1", Code(KEY_F(25)), false, Ext(94)},
      {"Ctrl-F10", Code(KEY_F(34)), false, Ext(103)},
      {"Alt-F1", Code(KEY_F(49)), false, Ext(104)},
      {"Alt-F10", Code(KEY_F(58)), false, Ext(113)},
      {"Alt-F3 as Esc F3", Code(KEY_F(3)), true, Ext(106)},
      {"Ctrl-Left", Named("kLFT5"), false, Ext(115)},
      {"Ctrl-Right", Named("kRIT5"), false, Ext(116)},
      {"Alt-q", Char('q'), true, Ext(16)},
      {"Alt-Q", Char('Q'), true, Ext(16)},
      {"Alt-h", Char('h'), true, Ext(35)},
      {"Alt-j", Char('j'), true, Ext(36)},
      {"Alt-l", Char('l'), true, Ext(38)},
      {"Alt-n", Char('n'), true, Ext(49)},
      {"Alt-o", Char('o'), true, Ext(24)},
      {"Alt-s", Char('s'), true, Ext(31)},
      {"Alt-g", Char('g'), true, Ext(34)},
      {"Alt-m", Char('m'), true, Ext(50)},
      {"Alt-z", Char('z'), true, Ext(44)},
      {"Alt-1", Char('1'), true, Ext(120)},
      {"Alt-9", Char('9'), true, Ext(128)},
      {"Alt-0", Char('0'), true, Ext(129)},
      {"Alt with no PC code keeps its Esc", Char('.'), true, "\x1b."},
      {"Alt-Up keeps its Esc", Code(KEY_UP), true, "\x1b" + Ext(72)},
      {"character in the code page", Char(0xE9), false, "\x82"},
      {"box glyph typed", Char(0x2550), false, "\xCD"},
      {"character not in the code page", Char(0x20AC), false, ""},
      {"key code without a PC key", Code(KEY_MOUSE), false, ""},
      {"unknown named key", Named("kxOUT"), false, ""},
  };
  for (const Case& c : cases) {
    // The text already in the string shows that the translation appends to it and leaves it alone
    // when a key yields nothing.
    std::string out = "<";
    TranslateTerminalKey(c.key, c.alt, out);
    EXPECT_EQ(out, "<" + c.pc) << c.what;
  }
}

}  // namespace
