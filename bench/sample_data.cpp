/*
 * Makes repeatable input for the benchmarks: ANSI and AVATAR pictures of an exact size in bytes,
 * and a wall with its entries filled in. Each picture function seeds its own Lcg, so calls share
 * no state and their order does not matter. Both draw weighted random items and track the cursor
 * column, so that a row is closed once it reaches column 80. The wall uses no random numbers, only
 * fixed names and a running text.
 */
#include "sample_data.h"

#include <algorithm>
#include <cstdint>

#include "door/wall_display.h"

namespace {

// A small fixed generator: the same art on every run and machine.
struct Lcg {
  uint32_t state;
  // The multiplication wraps at 32 bits by design. The low 8 bits are dropped because in such a
  // generator they repeat after short periods.
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  // Gives 0 to n - 1; n must not be 0.
  uint32_t Below(uint32_t n) { return Next() % n; }
};

// An array of characters without a closing null, so sizeof is the number of choices. The space is
// listed twice and comes up twice as often as any one block character.
const char kShades[] = {'\xB0', '\xB1', '\xB2', '\xDB', '\xDC', '\xDF', '\xDD', '\xDE', ' ', ' '};
// The pictures pick with Below(9), so that number must change along with this list.
const char* const kWords[] = {"QUIPWALL", "the", "wall", "BBS", "2400", "node", "sysop", "ANSI", "door"};

void AppendSgr(std::string& out, Lcg& rng) {
  switch (rng.Below(4)) {
    case 0: out += "\x1b[0;" + std::to_string(30 + rng.Below(8)) + "m"; break;
    case 1: out += "\x1b[1;" + std::to_string(30 + rng.Below(8)) + ";" + std::to_string(40 + rng.Below(8)) + "m"; break;
    // Cases 2 and 3 both land here, so half of the changes set the foreground alone.
    default: out += "\x1b[" + std::to_string(30 + rng.Below(8)) + "m"; break;
  }
}

}  // namespace

std::string SampleAnsiArt(size_t bytes) {
  std::string out = "\x1b[0m\x1b[2J\x1b[H";
  out.reserve(bytes + 256);
  Lcg rng{12345};
  while (out.size() < bytes) {
    int column = 1;
    // Colour changes leave the column alone; a word that would not fit is dropped and another item
    // drawn. Only the shading run, capped at 80, can end the row, after at most 79 cells.
    while (column < 80) {
      const uint32_t pick = rng.Below(16);
      if (pick < 3) {
        AppendSgr(out, rng);
      } else if (pick == 3 && column < 70) {
        const uint32_t skip = 1 + rng.Below(5);
        out += "\x1b[" + std::to_string(skip) + "C";
        column += static_cast<int>(skip);
      } else if (pick == 4) {
        const std::string word = kWords[rng.Below(9)];
        if (column + static_cast<int>(word.size()) < 80) {
          out += word;
          column += static_cast<int>(word.size());
        }
      } else {
        const uint32_t run = 1 + rng.Below(6);
        const char shade = kShades[rng.Below(sizeof kShades)];
        for (uint32_t i = 0; i < run && column < 80; ++i, ++column) out += shade;
      }
    }
    out += "\r\n";
  }
  out.resize(bytes);
  // A cut in the middle of an escape sequence would leave the terminal
  // waiting; end on plain text instead.
  const size_t esc = out.rfind('\x1b');
  // The longest sequence written here, such as ESC[1;37;47m, has 10 bytes, so one that starts 12
  // or more bytes before the end is whole. In 100 bytes, an ESC at 88 stays, while one at 89 is
  // overwritten through 99. The size does not change.
  if (esc != std::string::npos && esc + 12 > out.size()) {
    for (size_t i = esc; i < out.size(); ++i) out[i] = '\xB1';
  }
  return out;
}

std::string SampleAvatarArt(size_t bytes) {
  std::string out;
  out.reserve(bytes);
  // Whole items only, so that no sequence is cut at the end; plain shading
  // fills what is left.
  auto put = [&](const std::string& item) {
    if (out.size() + item.size() > bytes) return false;
    out += item;
    return true;
  };
  put("\x16\x01\x07\x16\x08\x01\x01");
  Lcg rng{54321};
  int row = 1;
  bool room = true;
  while (room) {
    int column = 1;
    while (room && column < 80) {
      const uint32_t pick = rng.Below(16);
      if (pick < 3) {
        // An attribute is an argument: even 16h or 19h starts nothing there.
        room = put(std::string("\x16\x01") + static_cast<char>(1 + rng.Below(0x7F)));
      } else if (pick == 3 && column < 70) {
        column += static_cast<int>(1 + rng.Below(5));
        // Row and column travel as single bytes. From column 69 a skip of 5 reaches 74 at most,
        // still inside the row.
        room = put(std::string("\x16\x08") + static_cast<char>(row) + static_cast<char>(column));
      } else if (pick == 4) {
        const std::string word = kWords[rng.Below(9)];
        if (column + static_cast<int>(word.size()) < 80) {
          room = put(word);
          column += static_cast<int>(word.size());
        }
      } else if (pick < 9) {
        // The cap keeps the repeat inside the row: at column 75, at most 5 cells are left.
        const int run = std::min(static_cast<int>(3 + rng.Below(14)), 80 - column);
        room = put(std::string("\x19") + kShades[rng.Below(sizeof kShades)] + static_cast<char>(run));
        column += run;
      } else {
        const int run = std::min(static_cast<int>(1 + rng.Below(3)), 80 - column);
        room = put(std::string(static_cast<size_t>(run), kShades[rng.Below(sizeof kShades)]));
        column += run;
      }
    }
    room = room && put("\r\n");
    // Follows the line breaks, because the cursor moves above name the row outright; it stays at
    // 24 once there.
    row = row < 24 ? row + 1 : 24;
  }
  // This only ever adds bytes, since put refuses whatever would pass the limit.
  out.resize(bytes, '\xB1');
  return out;
}

WallContents SampleWall(const DoorConfig& cfg) {
  static const char* const kNames[11] = {"Zorro", "Night Owl", "Sysop", "Blue Moon", "The Kid", "Iceman",
                                         "Vixen", "Mr. Modem", "Zap",   "Ghost",     "Dragon"};
  static const char kText[] =
      "Welcome to the wall, scribble something NICE! Who else is up at 3am? New files in the "
      "UTILITIES area, greetings from the Amiga corner; first post... well, fifth. ";
  WallContents store;
  size_t at = 0;
  // kNames has 11 names, so kWallEntries must not be greater than that.
  for (int i = 0; i < kWallEntries; ++i) {
    WallEntry& e = store.entries[i];
    e.author = std::string(kNames[i]) + " \xE8 ";
    // n counts visible characters, not e.line's size, which the colour codes swell. "Zorro" with
    // its 3-character suffix takes 8, leaving 52 for the line.
    for (size_t n = e.author.size(); n < 60; ++n) {
      // at carries on from entry to entry, so the lines differ; the - 1 keeps the closing null out
      // of the text.
      const char c = kText[at++ % (sizeof kText - 1)];
      e.line += ColourCode(ClassColor(static_cast<uint8_t>(c), cfg.LineColorLow, cfg.LineColorNorm, cfg.LineColorHigh));
      e.line += c;
    }
  }
  return store;
}
