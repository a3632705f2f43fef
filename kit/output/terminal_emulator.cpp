#include "kit/output/terminal_emulator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/output/emulation.h"
#include "kit/output/plain_screen.h"
#include "platform/cell_blend.h"
#include "platform/console.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The last screen row text may use: the status line owns rows 24 and 25
// while it is shown.
int LastRow() { return StatusLineKeepsRows() ? 23 : kScreenRows; }

void MoveBy(int dx, int dy) { ConsoleGotoXY(ConsoleWhereX() + dx, ConsoleWhereY() + dy); }

// ---------------------------------------------------------------- AVATAR

void ScrollArea(OutputPipeline& out, bool up, uint8_t n, uint8_t t, uint8_t l, uint8_t b, uint8_t r) {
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
  if (n == 0) ConsoleClearWindow(out.screen.CurrentAttr);
  // Moving more lines than the area holds blanks it just the same.
  const int height = bottom - top + 1;
  const int times = n < height ? n : height;
  if (up) {
    ConsoleGotoXY(1, height);
    for (int i = 0; i < times; ++i) {
      WriteLocalChar(out, '\r');
      WriteLocalChar(out, '\n');
    }
  } else {
    ConsoleGotoXY(1, 1);
    for (int i = 0; i < times; ++i) ConsoleInsertLine(out.screen.CurrentAttr);
  }
  ConsoleSetWindow(winLeft, winTop, winRight, winBottom);
  ConsoleGotoXY(x, y);
}

// Cells from the cursor, clipped at column 80 and at the last text row; the
// cursor stays.
void FillArea(ScreenWriterState& screen, uint8_t attr, uint8_t ch, uint8_t rows, uint8_t cols) {
  screen.CurrentAttr = attr;
  screen.RemoteAttr = attr;
  const int x = LocalScreen.curX, y = LocalScreen.curY;
  int width = cols, height = rows;
  if (x + width - 1 > kScreenCols) width = kScreenCols - x + 1;
  if (y + height - 1 > LastRow()) height = LastRow() - y + 1;
  for (int row = y; row < y + height; ++row)
    for (int col = x; col < x + width; ++col) ConsolePutCell(col, row, Cell{ch, attr});
}

void DeleteChar(const ScreenWriterState& screen) {
  const int x = LocalScreen.curX, y = LocalScreen.curY;
  for (int col = x; col < kScreenCols; ++col) ConsolePutCell(col, y, ConsoleGetCell(col + 1, y));
  ConsolePutCell(kScreenCols, y, Cell{' ', screen.RemoteAttr});
}

void WritePattern(const OutputPipeline& out, const uint8_t* pattern, size_t n, uint8_t times) {
  const std::string_view text(reinterpret_cast<const char*>(pattern), n);
  const bool glyphs = std::all_of(pattern, pattern + n, [](uint8_t c) { return ConsoleIsGlyph(c); });
  for (int k = 0; k < times; ++k) {
    if (glyphs) {
      ConsoleWriteGlyphs(text, out.screen.CurrentAttr);
    } else {
      for (size_t i = 0; i < n; ++i) WriteLocalChar(out, pattern[i]);
    }
  }
}

// The AVATAR decoder: what a whole sequence s[0, len) does. Repeats of a
// glyph and colours, most of a picture, are told first, inline where it is
// used; the rest out of line.
[[gnu::noinline]] void ExecuteOtherAvatar(OutputPipeline& out, const uint8_t* s, size_t len);

void SetColour(OutputPipeline& out, uint8_t attr) {
  out.emulator.AvatarInsert = false;
  out.screen.CurrentAttr = attr;
  out.screen.RemoteAttr = attr;
}

[[gnu::always_inline]] inline void ExecuteAvatar(OutputPipeline& out, const uint8_t* s, size_t len) {
  if (s[0] == 0x19 && ConsoleIsGlyph(s[1])) {
    ConsoleRepeatGlyph(s[1], s[2], out.screen.CurrentAttr);
    return;
  }
  if (s[0] == 0x16 && s[1] == 0x01) {
    SetColour(out, static_cast<uint8_t>(s[2] & 0x7F));
    return;
  }
  ExecuteOtherAvatar(out, s, len);
}

void ExecuteOtherAvatar(OutputPipeline& out, const uint8_t* s, size_t len) {
  ScreenWriterState& screen = out.screen;
  if (s[0] == 0x0C) {
    // The caller's screen is cleared in the same colour as ours.
    SendToCaller("\x16\x01\x03");
    SetColour(out, 3);
    ConsoleClearWindow(screen.CurrentAttr);
    return;
  }
  if (s[0] == 0x19) {
    // A control character repeated acts as it would one at a time.
    for (int i = 0; i < s[2]; ++i) WriteLocalChar(out, s[1]);
    return;
  }
  if (s[1] == 0x19) {
    WritePattern(out, s + 3, s[2], s[len - 1]);
    return;
  }
  out.emulator.AvatarInsert = false;
  switch (s[1]) {
    case 0x02:
      screen.CurrentAttr = static_cast<uint8_t>(screen.CurrentAttr | 0x80);
      screen.RemoteAttr = screen.CurrentAttr;
      break;
    case 0x03: MoveBy(0, -1); break;
    case 0x04: MoveBy(0, 1); break;
    case 0x05: MoveBy(-1, 0); break;
    case 0x06: MoveBy(1, 0); break;
    case 0x07: ConsoleClearEol(screen.CurrentAttr); break;
    case 0x08: ConsoleGotoXY(s[3], s[2]); break;
    case 0x09: out.emulator.AvatarInsert = true; break;
    case 0x0A: ScrollArea(out, true, s[2], s[3], s[4], s[5], s[6]); break;
    case 0x0B: ScrollArea(out, false, s[2], s[3], s[4], s[5], s[6]); break;
    case 0x0C: FillArea(screen, static_cast<uint8_t>(s[2] & 0x7F), ' ', s[3], s[4]); break;
    case 0x0D: FillArea(screen, s[2], s[3], s[4], s[5]); break;
    case 0x0E: DeleteChar(screen); break;
    default: break;
  }
}

// ------------------------------------------------------------------ ANSI

// What one SGR parameter does to the attribute a, as a = (a & keep) | set |
// (the attribute before the sequence & fromBefore): a table, so that a
// sequence costs no branch a parameter.
struct SgrEffect {
  uint8_t keep, set, fromBefore;
};
constexpr std::array<SgrEffect, 256> kSgrEffects = [] {
  std::array<SgrEffect, 256> t{};
  for (auto& e : t) e = {0xFF, 0x00, 0x00};  // no effect
  t[0] = {0x00, 0x07, 0x00};
  t[1] = {0xFF, 0x08, 0x00};
  t[2] = t[22] = {0xF7, 0x00, 0x00};
  t[4] = {0x70, 0x01, 0x00};
  t[5] = {0xFF, 0x80, 0x00};
  t[7] = {0x00, 0x70, 0x00};
  t[8] = {0x00, 0x00, 0x00};
  t[24] = {0x70, 0x07, 0x00};
  t[25] = {0x70, 0x00, 0x0F};
  t[27] = {0x00, 0x07, 0x00};
  for (uint8_t i = 0; i < 8; ++i) {
    t[30 + i] = {0xF8, AnsiColorMap[i], 0x00};
    t[40 + i] = {0x8F, static_cast<uint8_t>(AnsiColorMap[i] << 4), 0x00};
  }
  return t;
}();

[[gnu::always_inline]] inline void SetAttributes(ScreenWriterState& screen, const AnsiParser& p) {
  const uint8_t before = screen.RemoteAttr;
  const int n = p.count == 0 ? 1 : std::min<int>(p.count, kAnsiParams);
  uint8_t a = screen.CurrentAttr;
  auto apply = [&](uint8_t v) {
    const SgrEffect& e = kSgrEffects[v];
    a = static_cast<uint8_t>((a & e.keep) | e.set | (before & e.fromBefore));
  };
  // Most sequences hold one to three parameters: those are applied without
  // a loop, the missing ones as the value that does nothing.
  constexpr uint8_t kNoEffect = 255;
  apply(p.params[0]);
  apply(n > 1 ? p.params[1] : kNoEffect);
  apply(n > 2 ? p.params[2] : kNoEffect);
  for (int i = 3; i < n; ++i) [[unlikely]] apply(p.params[i]);
  screen.CurrentAttr = a;
  // The sequence has reached the caller too.
  screen.RemoteAttr = a;
}

// Every sequence but a colour's, out of line.
[[gnu::noinline]] void ExecuteFinal(OutputPipeline& out, uint8_t c, const AnsiParser& p) {
  ScreenWriterState& screen = out.screen;
  TerminalEmulatorState& emulator = out.emulator;
  const int p1 = p.params[0];
  const int p2 = p.params[1];
  const int n = p.count == 0 ? 1 : p1;
  const int x = ConsoleWhereX(), y = ConsoleWhereY();
  switch (c) {
    case 'H':
    case 'f': ConsoleGotoXY(p2 ? p2 : 1, p1 ? p1 : 1); break;
    case 'A':
      if (n < y) ConsoleGotoXY(x, y - n);
      break;
    case 'B': ConsoleGotoXY(x, y + n); break;
    case 'C': ConsoleGotoXY(x + n, y); break;
    case 'D':
      if (n < x) ConsoleGotoXY(x - n, y);
      break;
    case 's':
      emulator.savedX = static_cast<uint8_t>(x);
      emulator.savedY = static_cast<uint8_t>(y);
      break;
    case 'u': ConsoleGotoXY(emulator.savedX, emulator.savedY); break;
    case 'J':
      if (p1 == 2) ConsoleClearWindow(screen.CurrentAttr);
      break;
    case 'K': ConsoleClearEol(screen.CurrentAttr); break;
    case 'L':
      for (int i = 0; i < n; ++i) ConsoleInsertLine(screen.CurrentAttr);
      break;
    case 'M':
      for (int i = 0; i < n; ++i) ConsoleDeleteLine(screen.CurrentAttr);
      break;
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

// The scan of text for the bytes that may end a run (AnsiNextMayStop),
// sixteen bytes a step where SSE2 is there: most of a picture's runs end
// within the first.
[[gnu::always_inline]] inline size_t NextMayStopWide(const uint8_t* s, size_t i, size_t n) {
#if defined(__SSE2__)
  // A byte below 20h is one that the minimum with 1Fh leaves as it is.
  const __m128i controls = _mm_set1_epi8(0x1F), backtick = _mm_set1_epi8('`');
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, controls), x), _mm_cmpeq_epi8(x, backtick));
    if (const unsigned any = static_cast<unsigned>(_mm_movemask_epi8(stop)))
      return i + static_cast<size_t>(std::countr_zero(any));
  }
#endif
  return AnsiNextMayStop(s, i, n);
}

// What the ANSI parser yields, applied to the local console.
struct ConsoleActions {
  OutputPipeline& out;
  static size_t NextMayStop(const uint8_t* s, size_t i, size_t n) { return NextMayStopWide(s, i, n); }
  void Text(const uint8_t* glyphs, size_t n, size_t readable) {
    if (!out.emulator.AvatarInsert) [[likely]] {
      ConsoleWriteGlyphRun(glyphs, n, readable, out.screen.CurrentAttr);
      return;
    }
    for (size_t i = 0; i < n; ++i) {
      if (Inserts(glyphs[i])) ShiftRight();
      WriteLocalChar(out, glyphs[i]);
    }
  }
  // None of the controls makes room in insert mode.
  void Control(uint8_t c) { WriteLocalChar(out, c); }
  // Colours are most of every picture's sequences: inline, the rest not.
  void Sequence(uint8_t final, const AnsiParser& p) {
    if (final == 'm') [[likely]] {
      SetAttributes(out.screen, p);
      return;
    }
    ExecuteFinal(out, final, p);
  }
  // No byte is handed off by the ANSI stage's own classes.
  size_t HandOff(const uint8_t*, size_t) { return 0; }
};

// The grid's stores of a run that stays on the cursor's row, taken inline
// on the hottest path, as ConsoleWriteGlyphRun and ConsoleRepeatGlyph store
// it; every other run goes to them.
constexpr size_t kInlineCells = kGlyphBlock;
// Whether the inline stores take n cells from the cursor: the run stays on
// the row (every stored row has a block's cells past its last column).
static_assert(kInlineCells - 1 <= kBlockOverhangCells);
inline bool FitsInline(const ConsoleState& s, size_t n) {
  return n <= kInlineCells && static_cast<int>(n) < s.winRight - s.curX + 1;
}
// `readable` >= kInlineCells bytes may be read from glyphs.
inline void StoreRunInline(const uint8_t* glyphs, size_t n, size_t readable, uint8_t attr) {
#if defined(__SSE2__)
  ConsoleState& s = LocalScreen;
  if (FitsInline(s, n)) [[likely]] {
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs));
    const __m128i a = _mm_set1_epi8(static_cast<char>(attr));
    BlendBlock(&s.At(s.curY - 1, s.curX - 1), _mm_unpacklo_epi8(g, a), _mm_unpackhi_epi8(g, a), n);
    s.curX += static_cast<int>(n);
    ++s.generation;
    return;
  }
  // Up to twice as many, where the stored row holds both blocks: the first
  // stored whole, the second blended.
  if (n <= 2 * kInlineCells && readable >= 2 * kInlineCells && static_cast<int>(n) < s.winRight - s.curX + 1 &&
      s.curX - 1 + static_cast<int>(2 * kInlineCells) <= kScreenCols + kBlockOverhangCells) {
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs));
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs + kInlineCells));
    const __m128i a = _mm_set1_epi8(static_cast<char>(attr));
    Cell* cells = &s.At(s.curY - 1, s.curX - 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), _mm_unpacklo_epi8(g, a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 8), _mm_unpackhi_epi8(g, a));
    BlendBlock(cells + kInlineCells, _mm_unpacklo_epi8(h, a), _mm_unpackhi_epi8(h, a), n - kInlineCells);
    s.curX += static_cast<int>(n);
    ++s.generation;
    return;
  }
#endif
  ConsoleWriteGlyphRun(glyphs, n, readable, attr);
}
inline void RepeatInline(uint8_t glyph, size_t n, uint8_t attr) {
#if defined(__SSE2__)
  ConsoleState& s = LocalScreen;
  if (FitsInline(s, n)) [[likely]] {
    const __m128i cells = _mm_set1_epi16(static_cast<short>(glyph | attr << 8));
    BlendBlock(&s.At(s.curY - 1, s.curX - 1), cells, cells, n);
    s.curX += static_cast<int>(n);
    ++s.generation;
    return;
  }
#endif
  ConsoleRepeatGlyph(glyph, n, attr);
}

// A run of both stages is parsed from a copy of its bytes followed by
// kScanSlack stop bytes: the scan for the end of text never has to watch the
// end of the bytes, and every run of glyphs can be stored whole blocks at a
// time.
constexpr size_t kScanSlack = 2 * kInlineCells;
constexpr uint8_t kScanEnd = 0x00;  // a byte AnsiMayStop holds for
static_assert(AnsiMayStop(kScanEnd) && kScanSlack >= kInlineCells);

// The same as ConsoleActions, with whole AVATAR sequences among the text, for
// a run of both stages at once: each is decoded where it lies in the run.
struct RunActions : ConsoleActions {
  const AnsiClassTable& classes;
  void Text(const uint8_t* glyphs, size_t n, size_t readable) {
    if (!out.emulator.AvatarInsert) [[likely]] {
      StoreRunInline(glyphs, n, readable, out.screen.CurrentAttr);
      return;
    }
    ConsoleActions::Text(glyphs, n, readable);
  }
  // The bytes end in kScanSlack of kScanEnd.
  static size_t NextMayStop(const uint8_t* s, size_t i, size_t n) {
#if defined(__SSE2__)
    const __m128i controls = _mm_set1_epi8(0x1F), backtick = _mm_set1_epi8('`');
    static_cast<void>(n);
    for (;; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, controls), x), _mm_cmpeq_epi8(x, backtick));
      if (const unsigned any = static_cast<unsigned>(_mm_movemask_epi8(stop)))
        return i + static_cast<size_t>(std::countr_zero(any));
    }
#else
    return AnsiNextMayStop(s, i, n);
#endif
  }
  // Sequences that follow one another, as a picture's colours and repeats
  // mostly do, are taken here one after the other.
  size_t HandOff(const uint8_t* s, size_t n) {
    size_t took = 0;
    do {
      const size_t len = TakeSequence(s + took, n - took);
      if (len == 0) break;
      took += len;
    } while (took < n && classes[s[took]] == kAnsiHandOff);
    return took;
  }
  size_t TakeSequence(const uint8_t* s, size_t n) {
    // A repeat of a glyph and a colour, most of a picture's sequences, are
    // told and done at once when all their bytes are there; one cut short
    // goes to the length check below, which leaves it for the next run.
    if (n >= 3) {
      if (s[0] == 0x19) {
        if (ConsoleIsGlyph(s[1])) {
          RepeatInline(s[1], s[2], out.screen.CurrentAttr);
          return 3;
        }
      } else if (s[0] == 0x16 && s[1] == 0x01) {
        SetColour(out, static_cast<uint8_t>(s[2] & 0x7F));
        return 3;
      }
    }
    // And a move of the cursor, the next most frequent.
    if (n >= 4 && s[0] == 0x16 && s[1] == 0x08) {
      out.emulator.AvatarInsert = false;
      ConsoleGotoXY(s[3], s[2]);
      return 4;
    }
    const size_t len = AvatarSequenceLength(s, n < 3 ? n : 3);
    if (len == 0 || len == kAvatarNoSequence || len > n) return 0;
    ExecuteAvatar(out, s, len);
    return len;
  }
};

const uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

void ResetTerminalEmulator(OutputPipeline& out) { out.emulator = TerminalEmulatorState{}; }

bool AvatarIdle(const OutputPipeline& out) { return out.emulator.avatar.len == 0; }

void AvatarTakeWholeSequence(OutputPipeline& out, std::string_view sequence) {
  ExecuteAvatar(out, Bytes(sequence), sequence.size());
  SendToCaller(sequence);
}

std::string AvatarStage(OutputPipeline& out, uint8_t c) {
  AvatarParser& p = out.emulator.avatar;
  // Most bytes start nothing: they come back at once.
  if (p.len == 0 && !AvatarStartsSequence(c)) return std::string(1, static_cast<char>(c));
  const AvatarStep step = AvatarCollect(p, c);
  if (step == AvatarStep::Collecting) return {};
  // Taken out first so that the pending sequence is empty whatever the
  // execution does.
  uint8_t bytes[kAvatarPendingMax];
  const size_t len = p.len;
  std::memcpy(bytes, p.bytes, len);
  p.len = 0;
  const std::string_view taken(reinterpret_cast<const char*>(bytes), len);
  // A ^V command the emulator does not know, or a pattern too long for the
  // pending sequence (which could never be collected whole), is text: its
  // bytes go on at once, in order, and the caller's terminal still receives
  // every one.
  if (step == AvatarStep::Text) return std::string(taken);
  ExecuteAvatar(out, bytes, len);
  SendToCaller(taken);
  return {};
}

void AnsiStage(OutputPipeline& out, uint8_t c) {
  ConsoleActions act{out};
  AnsiParse(out.emulator.ansi, &c, 1, kAnsiClasses, act);
}

void AnsiStageText(OutputPipeline& out, std::string_view text) {
  ConsoleActions act{out};
  AnsiParse(out.emulator.ansi, Bytes(text), text.size(), kAnsiClasses, act);
}

size_t TerminalShowRun(OutputPipeline& out, std::string_view bytes, const AnsiClassTable& classes) {
  if (out.emulator.avatar.len != 0) return 0;
  // The channel's pieces are never longer than its buffer; a longer run is
  // taken a buffer's length at a time (an AVATAR pattern longer than that
  // ends it).
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t rest = bytes.size() - done;
    const size_t n = std::min(rest, kTextBufferSize);
    uint8_t copy[kTextBufferSize + kScanSlack];
    // The channel's pieces are mostly whole buffers: a copy of known size.
    if (n == kTextBufferSize) {
      std::memcpy(copy, bytes.data() + done, kTextBufferSize);
    } else {
      std::memcpy(copy, bytes.data() + done, n);
    }
    std::memset(copy + n, kScanEnd, kScanSlack);
    RunActions act{{out}, classes};
    const size_t took = AnsiParse(out.emulator.ansi, copy, n, n + kScanSlack, classes, act);
    done += took;
    // A sequence that a cut made here leaves unfinished is given again with
    // what follows it.
    if (took < n && (took == 0 || n == rest)) break;
  }
  return done;
}

void WriteLocalChar(const OutputPipeline& out, uint8_t c) { ConsoleWriteChar(c, out.screen.CurrentAttr); }

std::string AvatarTakePending(OutputPipeline& out) {
  AvatarParser& p = out.emulator.avatar;
  std::string bytes(reinterpret_cast<const char*>(p.bytes), p.len);
  p.len = 0;
  return bytes;
}
