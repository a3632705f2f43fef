// The terminal emulator's two parsers, apart from what their sequences do:
// bytes go in, events come out, nothing is drawn or sent here. The ANSI
// parser hands its actions runs of glyphs, the console's controls and whole
// ESC sequences with their parameters; the AVATAR collector tells whole
// sequences from text. The state of each is a plain record.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// ------------------------------------------------------------------ ANSI

constexpr int kAnsiParams = 100;

struct AnsiParser {
  bool inSequence = false;
  // Parameters given so far; one past the table means further parameters are
  // being read and dropped. The final byte reads the first two whatever the
  // count, and a sequence without '[' reads what the last one left.
  uint8_t count = 0;
  // One slot past the table takes the numbers being dropped; it is never read.
  uint8_t params[kAnsiParams + 1] = {};
};

// What a byte is to the parser outside a sequence. A stop byte is left where
// it is, in a sequence or not, for whoever feeds the parser to deal with. A
// hand-off byte starts what another parser reads (AVATAR): outside a
// sequence the actions are offered the bytes from it on, and a stop byte it
// is when they take none, or inside a sequence.
enum AnsiClass : uint8_t { kAnsiGlyph, kAnsiControl, kAnsiEscape, kAnsiStop, kAnsiHandOff };
using AnsiClassTable = std::array<uint8_t, 256>;

// BEL, BS, LF and CR are the console's controls; every other byte but ESC is
// drawn as its glyph.
constexpr uint8_t AnsiClassOf(uint8_t c) {
  if (c == 0x1B) return kAnsiEscape;
  return c == 0x07 || c == 0x08 || c == 0x0A || c == 0x0D ? kAnsiControl : kAnsiGlyph;
}
constexpr AnsiClassTable kAnsiClasses = [] {
  AnsiClassTable t{};
  for (size_t c = 0; c < 256; ++c) t[c] = AnsiClassOf(static_cast<uint8_t>(c));
  return t;
}();

// Text is scanned eight bytes at a time for the bytes that may be anything
// but a glyph: those below 20h, and '`' (the expander's code lead-in). A
// table given to AnsiParse must class every other byte a glyph.
constexpr bool AnsiMayStop(uint8_t c) { return c < 0x20 || c == '`'; }
constexpr bool AnsiScannable(const AnsiClassTable& t) {
  for (size_t c = 0; c < 256; ++c)
    if (t[c] != kAnsiGlyph && !AnsiMayStop(static_cast<uint8_t>(c))) return false;
  return true;
}
static_assert(AnsiScannable(kAnsiClasses));
static_assert(!AnsiMayStop(';') && !AnsiMayStop('0') && !AnsiMayStop('9'));

// The first byte from s[i] on that AnsiMayStop holds for; n if none does.
// Eight bytes a step in plain integer arithmetic: the lowest flagged byte of
// each test is exact (borrows only run upwards from it), which is the one
// wanted.
[[gnu::always_inline]] inline size_t AnsiNextMayStop(const uint8_t* s, size_t i, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    std::memcpy(&x, s + i, 8);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    const uint64_t below = (x - kOnes * 0x20) & ~x & kHighs;
    const uint64_t ticks = x ^ (kOnes * '`');
    const uint64_t tick = (ticks - kOnes) & ~ticks & kHighs;
    if (const uint64_t any = below | tick) return i + static_cast<size_t>(std::countr_zero(any) >> 3);
  }
  for (; i < n; ++i)
    if (AnsiMayStop(s[i])) return i;
  return n;
}

// The bytes of a sequence's parameters.
constexpr std::array<bool, 256> kAnsiParamBytes = [] {
  std::array<bool, 256> t{};
  for (size_t c = 0; c < 256; ++c) t[c] = (c >= '0' && c <= '9') || c == ';';
  return t;
}();

// The parameter reader: takes the numbers and ';' of a sequence from s[i]
// on into p, carrying on from what p holds; where they end. A ';' starts the
// next parameter, cleared when the count first reaches it; past the table
// the count stops one beyond it and further numbers are read and dropped. A
// number that would pass 255 ends its sequence, the digit dropped (the index
// is then just past it). The bytes are read without a branch a byte, where
// a picture's sequences would mispredict.
[[gnu::always_inline]] inline size_t AnsiReadParams(AnsiParser& p, const uint8_t* s, size_t i, size_t n) {
  uint32_t count = p.count;
  uint32_t value = p.params[count == 0 ? 0 : count - 1];
  for (; i < n && kAnsiParamBytes[s[i]]; ++i) {
    const bool semicolon = s[i] == ';';
    count += count == 0;
    count += semicolon && count <= kAnsiParams;
    const bool kept = count <= kAnsiParams;
    value = semicolon ? 0 : value * 10 + static_cast<uint32_t>(s[i] - '0');
    if (value > 255 && kept) [[unlikely]] {
      p.count = static_cast<uint8_t>(count);
      p.inSequence = false;
      return i + 1;
    }
    // A dropped number may grow past a byte; only its slot sees it.
    p.params[kept ? count - 1 : kAnsiParams] = static_cast<uint8_t>(value);
  }
  p.count = static_cast<uint8_t>(count);
  return i;
}

// Feeds bytes from the start of s to n until a stop byte; how many were
// taken; `readable` >= n bytes may be read from s. classes must be
// AnsiScannable. The actions say how text is scanned
// (act.NextMayStop, as AnsiNextMayStop answers: a .cpp file may use the
// machine's own wider steps). Events, in order:
//   act.Text(glyphs, count, readable)  a run of bytes to draw as glyphs,
//                             from which readable >= count may be read
//   act.Control(c)            BEL, BS, LF or CR
//   act.Sequence(final, p)    a sequence ended by `final`, parameters in p
//   act.HandOff(bytes, count) at a hand-off byte, the bytes from it to n:
//                             how many of them the actions took
// An over-long number (past 255) ends its sequence; the digit is dropped.
template <class Actions>
[[gnu::always_inline]] inline size_t AnsiParse(AnsiParser& p, const uint8_t* s, size_t n, size_t readable,
                                               const AnsiClassTable& classes, Actions& act) {
  size_t i = 0;
  while (i < n) {
    if (!p.inSequence) {
      size_t end = act.NextMayStop(s, i, n);
      while (end < n && classes[s[end]] == kAnsiGlyph) end = act.NextMayStop(s, end + 1, n);
      if (end > i) {
        act.Text(s + i, end - i, readable - i);
        i = end;
        if (i == n) break;
      }
      const uint8_t kind = classes[s[i]];
      if (kind == kAnsiHandOff) {
        const size_t took = act.HandOff(s + i, n - i);
        if (took == 0) break;
        i += took;
        continue;
      }
      if (kind == kAnsiStop) break;
      if (kind == kAnsiControl) {
        act.Control(s[i++]);
        continue;
      }
      p.inSequence = true;
      ++i;
      // Most sequences are ESC '[', numbers and a final byte, all in the
      // bytes given: taken here at once, as the steps below would take them
      // one by one. Anything else is left to those steps.
      if (i < n && s[i] == '[') {
        ++i;
        p.count = 0;
        p.params[0] = 0;
        p.params[1] = 0;
        i = AnsiReadParams(p, s, i, n);
        if (!p.inSequence || i == n) continue;
        const uint8_t final = s[i];
        if (final == 0x1B || final == '[' || classes[final] >= kAnsiStop) continue;
        ++i;
        p.inSequence = false;
        act.Sequence(final, p);
      }
      continue;
    }
    const uint8_t c = s[i];
    // Parameter bytes are never stop bytes (AnsiScannable).
    if (kAnsiParamBytes[c]) {
      i = AnsiReadParams(p, s, i, n);
      continue;
    }
    if (classes[c] >= kAnsiStop) break;
    ++i;
    switch (c) {
      case 0x1B: continue;
      case '[':
        // A parameter slot is cleared when the count first reaches it.
        p.count = 0;
        p.params[0] = 0;
        p.params[1] = 0;
        continue;
      default:
        p.inSequence = false;
        act.Sequence(c, p);
        continue;
    }
  }
  return i;
}

template <class Actions>
[[gnu::always_inline]] inline size_t AnsiParse(AnsiParser& p, const uint8_t* s, size_t n, const AnsiClassTable& classes,
                                               Actions& act) {
  return AnsiParse(p, s, n, n, classes, act);
}

// ---------------------------------------------------------------- AVATAR

constexpr size_t kAvatarPendingMax = 255;
// The longest pattern whose whole 16h 19h n p1..pn k sequence still fits.
constexpr uint8_t kAvatarMaxPattern = kAvatarPendingMax - 4;

constexpr bool AvatarStartsSequence(uint8_t c) { return c == 0x0C || c == 0x16 || c == 0x19; }

// The length of the whole sequence that the first len bytes of s begin: 0
// while they do not tell yet, kAvatarNoSequence when they are text (a ^V
// command the emulator does not know, a pattern too long to collect).
constexpr size_t kAvatarNoSequence = SIZE_MAX;
constexpr size_t AvatarSequenceLength(const uint8_t* s, size_t len) {
  if (len == 0) return 0;
  if (s[0] == 0x0C) return 1;
  if (s[0] == 0x19) return 3;
  if (s[0] != 0x16) return kAvatarNoSequence;
  if (len < 2) return 0;
  // A colour, the most frequent by far, before the table of the rest.
  if (s[1] == 0x01) return 3;
  switch (s[1]) {
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x09:
    case 0x0E: return 2;
    case 0x08: return 4;
    case 0x0C: return 5;
    case 0x0D: return 6;
    case 0x0A:
    case 0x0B: return 7;
    case 0x19:
      if (len < 3) return 0;
      return s[2] <= kAvatarMaxPattern ? size_t{s[2]} + 4 : kAvatarNoSequence;
    default: return kAvatarNoSequence;
  }
}

struct AvatarParser {
  uint8_t bytes[kAvatarPendingMax];
  size_t len = 0;
};

enum class AvatarStep { Collecting, Text, Sequence };

// One byte into the collector. Text and Sequence leave their bytes in
// p.bytes[0, p.len) for the caller to take (and empty p.len); a byte that
// starts nothing is text on its own.
inline AvatarStep AvatarCollect(AvatarParser& p, uint8_t c) {
  if (p.len == 0 && !AvatarStartsSequence(c)) {
    p.bytes[p.len++] = c;
    return AvatarStep::Text;
  }
  p.bytes[p.len++] = c;
  const size_t whole = AvatarSequenceLength(p.bytes, p.len);
  if (whole == kAvatarNoSequence) return AvatarStep::Text;
  return whole == p.len ? AvatarStep::Sequence : AvatarStep::Collecting;
}
