#include "kit/output/terminal_emulator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "kit/link/com.h"
#include "kit/output/plain_screen.h"
#include "kit/output/screen_writer.h"
#include "kit/link/session_info.h"
#include "platform/console.h"

bool AvatarInsert = false;

namespace {

// The last screen row text may use: the status line owns rows 24 and 25
// while it is shown.
int LastRow() { return StatusPage() < 10 ? 23 : kScreenRows; }

void MoveBy(int dx, int dy) { ConsoleGotoXY(ConsoleWhereX() + dx, ConsoleWhereY() + dy); }

// ---------------------------------------------------------------- AVATAR

constexpr size_t kPendingMax = 255;
// The longest pattern whose whole 16h 19h n p1..pn k sequence still fits.
constexpr uint8_t kMaxPattern = kPendingMax - 4;

struct AvatarPendingRec {
  uint8_t bytes[kPendingMax];
  size_t len;
};
AvatarPendingRec AvatarPending{};

bool StartsSequence(uint8_t c) { return AvatarStartsSequence(c); }

bool SequenceComplete(const uint8_t* s, size_t len) {
  if (s[0] == 0x0C) return len == 1;
  if (s[0] == 0x19) return len == 3;
  if (len < 2) return false;
  switch (s[1]) {
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x09: case 0x0E:
      return len == 2;
    case 0x01:
      return len == 3;
    case 0x08:
      return len == 4;
    case 0x0C:
      return len == 5;
    case 0x0D:
      return len == 6;
    case 0x0A:
    case 0x0B:
      return len == 7;
    case 0x19:
      return len > 3 && len == size_t{s[2]} + 4;
    default:
      return false;
  }
}

// A ^V command byte the emulator knows; any other passes through as text.
bool KnownCommand(uint8_t b) { return (b >= 0x01 && b <= 0x0E) || b == 0x19; }

void ScrollArea(bool up, uint8_t n, uint8_t t, uint8_t l, uint8_t b, uint8_t r) {
  const int last = LastRow();
  int top = t ? t : 1, left = l ? l : 1, bottom = b ? b : 1, right = r ? r : 1;
  if (left > kScreenCols) left = kScreenCols;
  if (right > kScreenCols) right = kScreenCols;
  if (top > last) top = last;
  if (bottom > last) bottom = last;
  // An inverted area holds no cells; the console would refuse it as a window
  // and the scroll would hit the whole text window instead.
  if (left > right || top > bottom) return;

  const ConsoleState& s = LocalScreen;
  const int winLeft = s.winLeft, winTop = s.winTop, winRight = s.winRight, winBottom = s.winBottom;
  const int x = ConsoleWhereX(), y = ConsoleWhereY();

  ConsoleSetWindow(left, top, right, bottom);
  if (n == 0) ConsoleClearWindow(ScreenWriter.CurrentAttr);
  // Moving more lines than the area holds blanks it just the same.
  const int height = bottom - top + 1;
  const int times = n < height ? n : height;
  if (up) {
    ConsoleGotoXY(1, height);
    for (int i = 0; i < times; ++i) {
      LocalConsoleWrite('\r');
      LocalConsoleWrite('\n');
    }
  } else {
    ConsoleGotoXY(1, 1);
    for (int i = 0; i < times; ++i) ConsoleInsertLine(ScreenWriter.CurrentAttr);
  }
  ConsoleSetWindow(winLeft, winTop, winRight, winBottom);
  ConsoleGotoXY(x, y);
}

// Cells from the cursor, clipped at column 80 and at the last text row; the
// cursor stays.
void FillArea(uint8_t attr, uint8_t ch, uint8_t rows, uint8_t cols) {
  ScreenWriter.CurrentAttr = attr;
  ScreenWriter.RemoteAttr = attr;
  const int x = LocalScreen.curX, y = LocalScreen.curY;
  int width = cols, height = rows;
  if (x + width - 1 > kScreenCols) width = kScreenCols - x + 1;
  if (y + height - 1 > LastRow()) height = LastRow() - y + 1;
  for (int row = y; row < y + height; ++row)
    for (int col = x; col < x + width; ++col) ConsolePutCell(col, row, Cell{ch, attr});
}

void DeleteChar() {
  const int x = LocalScreen.curX, y = LocalScreen.curY;
  for (int col = x; col < kScreenCols; ++col) ConsolePutCell(col, y, ConsoleGetCell(col + 1, y));
  ConsolePutCell(kScreenCols, y, Cell{' ', ScreenWriter.RemoteAttr});
}

void WritePattern(const uint8_t* pattern, size_t n, uint8_t times) {
  for (int k = 0; k < times; ++k)
    for (size_t i = 0; i < n; ++i) LocalConsoleWrite(pattern[i]);
}

void ExecuteAvatar(const uint8_t* s, size_t len) {
  if (s[0] == 0x0C) {
    // The caller's screen is cleared in the same colour as ours.
    PlainScreenSend("\x16\x01\x03");
    ScreenWriter.CurrentAttr = 3;
    ScreenWriter.RemoteAttr = 3;
    ConsoleClearWindow(ScreenWriter.CurrentAttr);
    AvatarInsert = false;
    return;
  }
  if (s[0] == 0x19) {
    if (ConsoleIsGlyph(s[1])) {
      // A run of one glyph goes onto the grid a row stretch at a time.
      char run[255];
      std::memset(run, s[1], s[2]);
      ConsoleWriteGlyphs(std::string_view(run, s[2]), ScreenWriter.CurrentAttr);
    } else {
      for (int i = 0; i < s[2]; ++i) LocalConsoleWrite(s[1]);
    }
    return;
  }
  if (s[1] == 0x19) {
    WritePattern(s + 3, s[2], s[len - 1]);
    return;
  }
  AvatarInsert = false;
  switch (s[1]) {
    case 0x01:
      ScreenWriter.CurrentAttr = static_cast<uint8_t>(s[2] & 0x7F);
      ScreenWriter.RemoteAttr = ScreenWriter.CurrentAttr;
      break;
    case 0x02:
      ScreenWriter.CurrentAttr = static_cast<uint8_t>(ScreenWriter.CurrentAttr | 0x80);
      ScreenWriter.RemoteAttr = ScreenWriter.CurrentAttr;
      break;
    case 0x03: MoveBy(0, -1); break;
    case 0x04: MoveBy(0, 1); break;
    case 0x05: MoveBy(-1, 0); break;
    case 0x06: MoveBy(1, 0); break;
    case 0x07: ConsoleClearEol(ScreenWriter.CurrentAttr); break;
    case 0x08: ConsoleGotoXY(s[3], s[2]); break;
    case 0x09: AvatarInsert = true; break;
    case 0x0A: ScrollArea(true, s[2], s[3], s[4], s[5], s[6]); break;
    case 0x0B: ScrollArea(false, s[2], s[3], s[4], s[5], s[6]); break;
    case 0x0C: FillArea(static_cast<uint8_t>(s[2] & 0x7F), ' ', s[3], s[4]); break;
    case 0x0D: FillArea(s[2], s[3], s[4], s[5]); break;
    case 0x0E: DeleteChar(); break;
    default: break;
  }
}

std::string AsText(const uint8_t* s, size_t len) {
  return std::string(reinterpret_cast<const char*>(s), len);
}

// ------------------------------------------------------------------ ANSI

constexpr int kAnsiParams = 100;

struct AnsiStateRec {
  bool inSequence;
  // Parameters given so far; one past the table means further parameters are
  // being read and dropped.
  uint8_t count;
  uint8_t params[kAnsiParams];
  uint8_t savedX, savedY;
};
AnsiStateRec AnsiState{};

int GivenParams() { return AnsiState.count > kAnsiParams ? kAnsiParams : AnsiState.count; }

void SetAttributes() {
  const uint8_t before = ScreenWriter.RemoteAttr;
  const int n = AnsiState.count == 0 ? 1 : GivenParams();
  uint8_t a = ScreenWriter.CurrentAttr;
  for (int i = 0; i < n; ++i) {
    const uint8_t v = AnsiState.params[i];
    switch (v) {
      case 0: a = 0x07; break;
      case 1: a |= 0x08; break;
      case 2:
      case 22: a &= static_cast<uint8_t>(~0x08); break;
      case 4: a = static_cast<uint8_t>((a & 0x70) | 0x01); break;
      case 5: a |= 0x80; break;
      case 7: a = 0x70; break;
      case 8: a = 0x00; break;
      case 24: a = static_cast<uint8_t>((a & 0x70) | 0x07); break;
      case 25: a = static_cast<uint8_t>((a & 0x70) | (before & 0x0F)); break;
      case 27: a = 0x07; break;
      default:
        if (v >= 30 && v <= 37) a = static_cast<uint8_t>((a & 0xF8) | AnsiColorMap[v - 30]);
        if (v >= 40 && v <= 47) a = static_cast<uint8_t>((a & 0x8F) | (AnsiColorMap[v - 40] << 4));
        break;
    }
  }
  ScreenWriter.CurrentAttr = a;
  // The sequence has reached the caller too.
  ScreenWriter.RemoteAttr = a;
}

void ExecuteFinal(uint8_t c) {
  const bool none = AnsiState.count == 0;
  const int p1 = AnsiState.params[0];
  const int p2 = AnsiState.params[1];
  const int n = none ? 1 : p1;
  const int x = ConsoleWhereX(), y = ConsoleWhereY();
  switch (c) {
    case 'H':
    case 'f':
      ConsoleGotoXY(p2 ? p2 : 1, p1 ? p1 : 1);
      break;
    case 'A':
      if (n < y) ConsoleGotoXY(x, y - n);
      break;
    case 'B': ConsoleGotoXY(x, y + n); break;
    case 'C': ConsoleGotoXY(x + n, y); break;
    case 'D':
      if (n < x) ConsoleGotoXY(x - n, y);
      break;
    case 's':
      AnsiState.savedX = static_cast<uint8_t>(x);
      AnsiState.savedY = static_cast<uint8_t>(y);
      break;
    case 'u': ConsoleGotoXY(AnsiState.savedX, AnsiState.savedY); break;
    case 'J':
      if (p1 == 2) ConsoleClearWindow(ScreenWriter.CurrentAttr);
      break;
    case 'K': ConsoleClearEol(ScreenWriter.CurrentAttr); break;
    case 'L':
      for (int i = 0; i < n; ++i) ConsoleInsertLine(ScreenWriter.CurrentAttr);
      break;
    case 'M':
      for (int i = 0; i < n; ++i) ConsoleDeleteLine(ScreenWriter.CurrentAttr);
      break;
    case 'm': SetAttributes(); break;
    default: break;  // queries and modes are ignored; no reply is ever sent
  }
}

// Room for the written character in insert mode: the row moves right from
// the cursor and its last cell is lost.
void ShiftRight() {
  const int x = LocalScreen.curX, y = LocalScreen.curY;
  for (int col = kScreenCols - 1; col >= x; --col) ConsolePutCell(col + 1, y, ConsoleGetCell(col, y));
}

bool Inserts(uint8_t c) { return !((c >= 0x07 && c <= 0x0A) || c == 0x0D || c == 0x1B); }

}  // namespace

bool AvatarIdle() { return AvatarPending.len == 0; }

size_t AvatarWholeSequence(std::string_view bytes) {
  if (bytes.empty() || AvatarPending.len != 0) return 0;
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t len = 0;
  if (s[0] == 0x0C) {
    len = 1;
  } else if (s[0] == 0x19) {
    len = 3;
  } else if (s[0] == 0x16 && bytes.size() >= 2 && KnownCommand(s[1])) {
    switch (s[1]) {
      case 0x01: len = 3; break;
      case 0x08: len = 4; break;
      case 0x0C: len = 5; break;
      case 0x0D: len = 6; break;
      case 0x0A:
      case 0x0B: len = 7; break;
      case 0x19:
        // A pattern too long to collect is text (see AvatarStage).
        if (bytes.size() >= 3 && s[2] <= kMaxPattern) len = size_t{s[2]} + 4;
        break;
      default: len = 2; break;
    }
  }
  return len <= bytes.size() ? len : 0;
}

void AvatarDrawWholeSequence(std::string_view sequence) {
  ExecuteAvatar(reinterpret_cast<const uint8_t*>(sequence.data()), sequence.size());
}

void AvatarTakeWholeSequence(std::string_view sequence) {
  AvatarDrawWholeSequence(sequence);
  PlainScreenSend(sequence);
}

std::string AvatarStage(uint8_t c) {
  AvatarPendingRec& p = AvatarPending;
  if (p.len == 0 && !StartsSequence(c)) return std::string(1, static_cast<char>(c));
  p.bytes[p.len++] = c;

  if (SequenceComplete(p.bytes, p.len)) {
    // Taken out first so that the pending sequence is empty whatever the
    // execution does.
    uint8_t seq[kPendingMax];
    const size_t len = p.len;
    for (size_t i = 0; i < len; ++i) seq[i] = p.bytes[i];
    p.len = 0;
    ExecuteAvatar(seq, len);
    PlainScreenSend(std::string_view(reinterpret_cast<const char*>(seq), len));
    return {};
  }

  if (p.len == 2 && p.bytes[0] == 0x16 && !KnownCommand(p.bytes[1])) {
    p.len = 0;
    return AsText(p.bytes, 2);
  }

  // A pattern too long for the pending sequence could never be collected
  // whole, so it is not taken as a sequence at all: its bytes go on as text
  // at once, in order, and the caller's terminal still receives every one.
  if (p.len == 3 && p.bytes[0] == 0x16 && p.bytes[1] == 0x19 && p.bytes[2] > kMaxPattern) {
    p.len = 0;
    return AsText(p.bytes, 3);
  }
  return {};
}

namespace {

// One byte of the ANSI stage; inlined into the run loop, where sequences are
// a good part of every picture.
[[gnu::always_inline]] inline void AnsiByte(uint8_t c) {
  AnsiStateRec& a = AnsiState;
  if (c == 0x1B) {
    a.inSequence = true;
    return;
  }
  if (!a.inSequence) {
    if (AvatarInsert && Inserts(c)) ShiftRight();
    LocalConsoleWrite(c);
    return;
  }
  if (c == '[') {
    // A parameter slot is cleared when the count first reaches it; the final
    // byte reads the first two whatever the count.
    a.count = 0;
    a.params[0] = 0;
    a.params[1] = 0;
    return;
  }
  if (c >= '0' && c <= '9') {
    if (a.count == 0) a.count = 1;
    // Digits of parameters past the table are read and dropped.
    if (a.count > kAnsiParams) return;
    uint8_t& v = a.params[a.count - 1];
    const int next = v * 10 + (c - '0');
    if (next > 255) {
      // An over-long number ends the sequence; the digit is not shown.
      a.inSequence = false;
      return;
    }
    v = static_cast<uint8_t>(next);
    return;
  }
  if (c == ';') {
    if (a.count == 0) a.count = 1;
    // More than the table holds: the count stops one past it, which marks
    // the rest of the sequence's parameters as dropped.
    if (a.count <= kAnsiParams && ++a.count <= kAnsiParams) a.params[a.count - 1] = 0;
    return;
  }
  a.inSequence = false;
  ExecuteFinal(c);
}

// ESC [ at text[i] with its parameters and final byte all within the text,
// taken as AnsiByte would take them one by one; i moves past it. Anything
// out of the ordinary (the text ends first, a number over 255, parameters
// past the table, ESC or [ again) does nothing and answers false, for the
// byte-by-byte path.
bool WholeSequence(std::string_view text, size_t& i) {
  uint8_t params[kAnsiParams];
  params[0] = 0;
  params[1] = 0;
  int count = 0;
  for (size_t j = i + 2; j < text.size(); ++j) {
    const uint8_t c = static_cast<uint8_t>(text[j]);
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      const int next = params[count - 1] * 10 + (c - '0');
      if (next > 255) return false;
      params[count - 1] = static_cast<uint8_t>(next);
      continue;
    }
    if (c == ';') {
      if (count == 0) count = 1;
      if (count >= kAnsiParams) return false;
      params[count++] = 0;
      continue;
    }
    if (c == 0x1B || c == '[') return false;
    AnsiStateRec& a = AnsiState;
    a.inSequence = false;
    a.count = static_cast<uint8_t>(count);
    std::memcpy(a.params, params, static_cast<size_t>(std::max(count, 2)));
    ExecuteFinal(c);
    i = j + 1;
    return true;
  }
  return false;
}

}  // namespace

void AnsiStage(uint8_t c) { AnsiByte(c); }

void AnsiStageText(std::string_view text) {
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    if (!AnsiState.inSequence) {
      if (!AvatarInsert) {
        const size_t glyphs = ConsoleWriteLeadingGlyphs(text.substr(i), ScreenWriter.CurrentAttr);
        if (glyphs > 0) {
          i += glyphs;
          continue;
        }
      }
      if (text[i] == '\x1b' && i + 1 < size && text[i + 1] == '[' && WholeSequence(text, i)) continue;
    }
    AnsiByte(static_cast<uint8_t>(text[i++]));
  }
}

void LocalConsoleWrite(uint8_t c) { ConsoleWriteChar(c, ScreenWriter.CurrentAttr); }

void ResetTerminalEmulator() {
  AvatarPending.len = 0;
  AvatarInsert = false;
  AnsiState = AnsiStateRec{};
}

std::string AvatarTakePending() {
  std::string bytes(reinterpret_cast<const char*>(AvatarPending.bytes), AvatarPending.len);
  AvatarPending.len = 0;
  return bytes;
}
