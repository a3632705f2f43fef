// Readable screen pictures to TheDraw's crunched screen encoding. Shared by the
// crunch_screen tool and the test that keeps the committed image in step with
// its picture, so it stands alone: no project headers, nothing to link.
//
// Picture source: any lines of notes, then a line "--- picture ---" and 25
// rows of up to 80 characters (UTF-8, each character one code page 437 glyph),
// then a line "--- colours ---" and 25 rows of up to 80 colour marks, one per
// cell: a hex digit 0-F is the foreground colour on black, a blank means "any
// colour" and is only allowed under a blank of the picture. Short rows are
// filled with blanks, so editors that strip trailing spaces do no harm.
//
// Encoding: colour bytes 00h-0Fh only where the colour changes, 19h n for runs
// of blanks, 1Ah n c for four or more equal characters, 18h at each row end;
// blanks of any colour at the end of a row are left out.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

constexpr int kPictureCols = 80;
constexpr int kPictureRows = 25;

struct ScreenPicture {
  uint8_t ch[kPictureRows][kPictureCols];
  int colour[kPictureRows][kPictureCols];  // 0-15, or -1 for any
};

// Code page 437 bytes 80h-FFh as Unicode code points.
inline constexpr char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The code page 437 byte showing code point cp, or -1. Control glyphs are not
// taken: a crunched image cannot hold bytes below 20h as characters.
inline int Cp437FromCodePoint(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
  for (int i = 0; i < 128; ++i)
    if (kCp437High[i] == cp) return 0x80 + i;
  return -1;
}

// Decodes one UTF-8 sequence at pos; -1 for a malformed one.
inline long NextCodePoint(std::string_view s, size_t& pos) {
  const auto b0 = static_cast<uint8_t>(s[pos++]);
  if (b0 < 0x80) return b0;
  int more = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (more < 0 || b0 >= 0xF8) return -1;
  long cp = b0 & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    if (pos >= s.size() || (static_cast<uint8_t>(s[pos]) & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (static_cast<uint8_t>(s[pos++]) & 0x3F);
  }
  return cp;
}

// Fills pic from the source text; false with a message naming the line when
// the source is not well formed.
inline bool ParseScreenPicture(std::string_view text, ScreenPicture& pic, std::string& error) {
  for (auto& row : pic.ch)
    for (auto& c : row) c = ' ';
  for (auto& row : pic.colour)
    for (auto& c : row) c = -1;
  enum { Notes, Picture, Colours, Done } part = Notes;
  int row = 0, lineNo = 0;
  size_t pos = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (pos < text.size() && part != Done) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    ++lineNo;
    if (part == Notes) {
      if (line == "--- picture ---") part = Picture;
      continue;
    }
    if (part == Picture && row == kPictureRows) {
      if (line != "--- colours ---") return fail("expected \"--- colours ---\" after 25 picture rows");
      part = Colours;
      row = 0;
      continue;
    }
    if (part == Picture) {
      size_t i = 0;
      int col = 0;
      while (i < line.size()) {
        long cp = NextCodePoint(line, i);
        int byte = cp < 0 ? -1 : Cp437FromCodePoint(static_cast<char32_t>(cp));
        if (byte < 0) return fail("column " + std::to_string(col + 1) + ": not a code page 437 character");
        if (col == kPictureCols) return fail("more than 80 characters");
        pic.ch[row][col++] = static_cast<uint8_t>(byte);
      }
    } else {
      if (line.size() > kPictureCols) return fail("more than 80 colour marks");
      for (size_t col = 0; col < line.size(); ++col) {
        const char m = line[col];
        int c = m >= '0' && m <= '9'   ? m - '0'
                : m >= 'A' && m <= 'F' ? m - 'A' + 10
                : m >= 'a' && m <= 'f' ? m - 'a' + 10
                                       : -2;
        if (m == ' ') c = -1;
        if (c == -2) return fail("column " + std::to_string(col + 1) + ": not a colour mark");
        pic.colour[row][col] = c;
      }
      for (int col = 0; col < kPictureCols; ++col)
        if (pic.colour[row][col] < 0 && pic.ch[row][col] != ' ')
          return fail("column " + std::to_string(col + 1) + ": a character without a colour");
    }
    if (++row == kPictureRows && part == Colours) part = Done;
  }
  if (part != Done) {
    ++lineNo;
    return fail(part == Notes ? "no \"--- picture ---\" line" : "the file ends before its 25 rows");
  }
  return true;
}

// The crunched bytes of pic, for a decoder that starts at attribute 0.
inline std::string CrunchScreen(const ScreenPicture& pic) {
  std::string out;
  int attr = 0;
  for (int row = 0; row < kPictureRows; ++row) {
    int end = kPictureCols;  // one past the last cell that must be written
    while (end > 0 && pic.ch[row][end - 1] == ' ' && pic.colour[row][end - 1] < 0) --end;
    int col = 0;
    while (col < end) {
      const uint8_t ch = pic.ch[row][col];
      const int want = pic.colour[row][col];
      if (want >= 0 && want != attr) {
        out += static_cast<char>(want);
        attr = want;
      }
      int run = 1;
      while (col + run < end && run < 256 && pic.ch[row][col + run] == ch &&
             (pic.colour[row][col + run] == attr || (ch == ' ' && pic.colour[row][col + run] < 0)))
        ++run;
      if (ch == ' ' && run >= 2) {
        out += '\x19';
        out += static_cast<char>(run - 1);
      } else if (run >= 4) {
        out += '\x1A';
        out += static_cast<char>(run - 1);
        out += static_cast<char>(ch);
      } else {
        out.append(static_cast<size_t>(run), static_cast<char>(ch));
      }
      col += run;
    }
    if (row + 1 < kPictureRows) out += '\x18';
  }
  return out;
}

// The bytes as the lines of a C++ initializer list, to be included between
// the braces of an array definition.
inline std::string FormatByteList(std::string_view bytes, std::string_view sourceName) {
  std::string out = "// Made by crunch_screen from " + std::string(sourceName) + "; edit that and regenerate.\n";
  char hex[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(hex, sizeof hex, "0x%02X,", static_cast<uint8_t>(bytes[i]));
    out += (i % 12 == 0) ? "    " : " ";
    out += hex;
    if (i % 12 == 11 || i + 1 == bytes.size()) out += '\n';
  }
  return out;
}
