// Readable screen pictures (the source format of screen_crunch.h) to display
// files for the three emulations a caller can have: ANSI, AVATAR and plain.
// Shared by the make_backgrounds tool and the test that keeps the committed
// files in step with their picture; like screen_crunch.h it stands alone.
//
// Every file first clears the screen and homes the cursor, then draws the
// rows from the top. Blanks are drawn as blanks whatever their colour mark:
// on the black background they look the same in any colour. Blanks at the
// end of a row are left out, and so are blank rows at the bottom. Rows are
// separated by CR LF; the last drawn row gets none, so that a screen of 24
// rows (or a picture reaching row 25) is never scrolled by the file itself.
//
// - ANSI: ESC[0m ESC[2J ESC[H, then SGR changes (0, 1, 30-37) only where the
//   colour changes, and ESC[nC over runs of blanks inside a row.
// - AVATAR: 0Ch (clear, colour 3), then 16h 01h attr where the colour
//   changes, and 19h ch n for three or more equal characters in a row.
// - Plain: 0Ch, then the characters alone.
//
// The door's text channel expands its own codes in everything a display file
// writes (a backquote starts one; 01h, 06h, 07h, 0Bh, 17h, 18h and 1Ah act
// too). The glyphs of a picture are never control bytes, the encoders make
// none of those bytes outside AVATAR sequences, and a backquote in a picture
// is refused.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/screen_crunch.h"

// A byte the door's text channel takes as a code of its own.
inline bool IsChannelCode(uint8_t b) {
  return b == '`' || b == 0x01 || b == 0x06 || b == 0x07 || b == 0x0B || b == 0x17 || b == 0x18 || b == 0x1A;
}

// False with a message when the picture cannot become a display file.
inline bool CheckBackgroundPicture(const ScreenPicture& pic, std::string& error) {
  for (int row = 0; row < kPictureRows; ++row)
    for (int col = 0; col < kPictureCols; ++col) {
      const std::string at = "row " + std::to_string(row + 1) + " column " + std::to_string(col + 1) + ": ";
      if (pic.ch[row][col] == '`') {
        error = at + "a backquote would start an embedded code";
        return false;
      }
      // A PC console moves to the next line as soon as column 80 is written,
      // a terminal only at the next character: the screens would part.
      if (col == kPictureCols - 1 && pic.ch[row][col] != ' ') {
        error = at + "column 80 must stay blank";
        return false;
      }
    }
  return true;
}

namespace background_detail {

// How many rows are drawn: blank rows at the bottom are left out.
inline int DrawnRows(const ScreenPicture& pic) {
  int rows = kPictureRows;
  for (; rows > 0; --rows)
    for (int col = 0; col < kPictureCols; ++col)
      if (pic.ch[rows - 1][col] != ' ') return rows;
  return 0;
}

// One past the last non-blank cell of a row.
inline int RowEnd(const ScreenPicture& pic, int row) {
  int end = kPictureCols;
  while (end > 0 && pic.ch[row][end - 1] == ' ') --end;
  return end;
}

// The SGR sequence from colour `from` to colour `to` (both on black).
inline std::string AnsiColour(int from, int to) {
  static constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (from == to) return "";
  std::string params;
  if ((from & 8) && !(to & 8)) {
    params = "0;";
    from = 7;
  }
  if ((to & 8) && !(from & 8)) params += "1;";
  if ((to & 7) != (from & 7)) params += "3" + std::to_string(kAnsiOfPc[to & 7]) + ";";
  params.pop_back();
  return "\x1b[" + params + "m";
}

}  // namespace background_detail

inline std::string EncodeAnsiScreen(const ScreenPicture& pic) {
  using namespace background_detail;
  std::string out = "\x1b[0m\x1b[2J\x1b[H";
  int colour = 7;
  const int rows = DrawnRows(pic);
  for (int row = 0; row < rows; ++row) {
    const int end = RowEnd(pic, row);
    for (int col = 0; col < end;) {
      const uint8_t ch = pic.ch[row][col];
      if (ch == ' ') {
        int run = 1;
        while (pic.ch[row][col + run] == ' ') ++run;
        out += run < 5 ? std::string(static_cast<size_t>(run), ' ') : "\x1b[" + std::to_string(run) + "C";
        col += run;
        continue;
      }
      out += AnsiColour(colour, pic.colour[row][col]);
      colour = pic.colour[row][col];
      out += static_cast<char>(ch);
      ++col;
    }
    if (row + 1 < rows) out += "\r\n";
  }
  return out;
}

inline std::string EncodeAvatarScreen(const ScreenPicture& pic) {
  using namespace background_detail;
  std::string out = "\x0c";
  int colour = 3;  // what the clear leaves
  const int rows = DrawnRows(pic);
  for (int row = 0; row < rows; ++row) {
    const int end = RowEnd(pic, row);
    for (int col = 0; col < end;) {
      const uint8_t ch = pic.ch[row][col];
      const bool blank = ch == ' ';
      if (!blank && pic.colour[row][col] != colour) {
        colour = pic.colour[row][col];
        out += "\x16\x01";
        out += static_cast<char>(colour);
      }
      int run = 1;
      while (col + run < end && pic.ch[row][col + run] == ch && (blank || pic.colour[row][col + run] == colour)) ++run;
      if (run >= 3) {
        out += '\x19';
        out += static_cast<char>(ch);
        out += static_cast<char>(run);
      } else {
        out.append(static_cast<size_t>(run), static_cast<char>(ch));
      }
      col += run;
    }
    if (row + 1 < rows) out += "\r\n";
  }
  return out;
}

inline std::string EncodePlainScreen(const ScreenPicture& pic) {
  using namespace background_detail;
  std::string out = "\x0c";
  const int rows = DrawnRows(pic);
  for (int row = 0; row < rows; ++row) {
    out.append(reinterpret_cast<const char*>(pic.ch[row]), static_cast<size_t>(RowEnd(pic, row)));
    if (row + 1 < rows) out += "\r\n";
  }
  return out;
}

// The files made from one picture: its name with these extensions.
struct BackgroundFile {
  const char* extension;
  std::string (*encode)(const ScreenPicture&);
};
inline constexpr BackgroundFile kBackgroundFiles[3] = {
    {".ANS", EncodeAnsiScreen}, {".AVT", EncodeAvatarScreen}, {".ASC", EncodePlainScreen}};
