#include "platform/utf8_cp437.h"

#include <array>
#include <utility>

#include "platform/cp437.h"

namespace {

// NUL is no control here: a PC draws it as a blank, and so does the sysop's
// screen.
bool IsControl(uint8_t b) { return b == 0x07 || b == 0x08 || b == 0x0A || b == 0x0C || b == 0x0D; }

// Characters 80h-FFh of the code page, sorted by code point, for the way in.
struct Reverse {
  std::array<char32_t, 128> code{};
  std::array<uint8_t, 128> byte{};
};

constexpr Reverse MakeReverse() {
  Reverse r;
  for (size_t i = 0; i < 128; ++i) {
    r.code[i] = Cp437ToUnicode(static_cast<uint8_t>(0x80 + i));
    r.byte[i] = static_cast<uint8_t>(0x80 + i);
  }
  // Insertion sort: 128 entries, at compile time.
  for (size_t i = 1; i < 128; ++i)
    for (size_t j = i; j > 0 && r.code[j - 1] > r.code[j]; --j) {
      std::swap(r.code[j - 1], r.code[j]);
      std::swap(r.byte[j - 1], r.byte[j]);
    }
  return r;
}

constexpr Reverse kReverse = MakeReverse();

// Each byte's glyph in UTF-8 (at most three bytes for the code page): the
// way out runs at the speed of a copy.
struct GlyphsUtf8 {
  std::array<std::array<char, 3>, 256> bytes{};
  std::array<uint8_t, 256> length{};
};

constexpr GlyphsUtf8 MakeGlyphsUtf8() {
  GlyphsUtf8 g;
  for (size_t b = 0; b < 256; ++b) {
    const Utf8Bytes u = Utf8Of(Cp437ToUnicode(static_cast<uint8_t>(b)));
    for (size_t i = 0; i < u.length; ++i) g.bytes[b][i] = u.bytes[i];
    g.length[b] = static_cast<uint8_t>(u.length);
  }
  return g;
}

constexpr GlyphsUtf8 kGlyphsUtf8 = MakeGlyphsUtf8();
static_assert(kGlyphsUtf8.length[0xDB] == 3 && kGlyphsUtf8.bytes['A'][0] == 'A');

}  // namespace

void EncodeForCaller(Utf8Encoder& state, std::string_view bytes, std::string& out) {
  const GlyphsUtf8& glyphs = kGlyphsUtf8;
  // Written in place, with room for the longest glyph of every byte: a send
  // of output costs one pass and no growing of the string.
  const size_t start = out.size();
  out.resize(start + 3 * bytes.size());
  char* const first = out.data() + start;
  char* p = first;
  bool inSequence = state.inSequence;
  const bool lowGlyphs = state.lowGlyphs;
  for (const char ch : bytes) {
    const uint8_t b = static_cast<uint8_t>(ch);
    if (inSequence) {
      // As the ANSI stage reads it: '[', digits and ';' go on, any other
      // byte ends the sequence.
      *p++ = ch;
      if (b != '[' && b != ';' && (b < '0' || b > '9')) inSequence = false;
      continue;
    }
    if (b == 0x1B) {
      *p++ = ch;
      inSequence = true;
    } else if ((b >= 0x20 && b < 0x7F) || IsControl(b) || (b < 0x20 && !lowGlyphs)) {
      *p++ = ch;
    } else {
      // All three bytes go, as there is room for them; the length says
      // how many count.
      const std::array<char, 3>& glyph = glyphs.bytes[b];
      p[0] = glyph[0];
      p[1] = glyph[1];
      p[2] = glyph[2];
      p += glyphs.length[b];
    }
  }
  state.inSequence = inSequence;
  out.resize(start + static_cast<size_t>(p - first));
}

int UnicodeToCp437(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  const Reverse& r = kReverse;
  size_t lo = 0, hi = r.code.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (r.code[mid] < c) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < r.code.size() && r.code[lo] == c ? r.byte[lo] : -1;
}

Utf8Step Utf8Next(Utf8Decoder& s, uint8_t b, char32_t& c) {
  if (s.need > 0) {
    if ((b & 0xC0) != 0x80) {
      s = Utf8Decoder{};
      return Utf8Step::Broken;
    }
    s.code = (s.code << 6) | (b & 0x3F);
    if (--s.need > 0) return Utf8Step::More;
    c = s.code;
    const int length = s.length;
    s = Utf8Decoder{};
    const bool overlong = (length == 2 && c < 0x80) || (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return Utf8Step::Bad;
    return Utf8Step::Char;
  }
  if (b < 0x80) {
    c = b;
    return Utf8Step::Char;
  }
  if ((b & 0xE0) == 0xC0) {
    s = Utf8Decoder{static_cast<uint32_t>(b & 0x1F), 1, 2};
  } else if ((b & 0xF0) == 0xE0) {
    s = Utf8Decoder{static_cast<uint32_t>(b & 0x0F), 2, 3};
  } else if ((b & 0xF8) == 0xF0) {
    s = Utf8Decoder{static_cast<uint32_t>(b & 0x07), 3, 4};
  } else {
    return Utf8Step::Bad;  // a stray continuation byte, or one that never starts UTF-8
  }
  return Utf8Step::More;
}

int DecodeFromCaller(Utf8Decoder& s, uint8_t b) {
  char32_t c = 0;
  Utf8Step step = Utf8Next(s, b, c);
  // A sequence that broke off is dropped, and this byte starts afresh.
  if (step == Utf8Step::Broken) step = Utf8Next(s, b, c);
  if (step != Utf8Step::Char) return -1;
  if (c < 0x80) return static_cast<int>(c);
  // A glyph whose byte is a control (a smiley is Ctrl-A) would act as one:
  // such characters are dropped.
  const int byte = UnicodeToCp437(c);
  return byte >= 0x80 ? byte : -1;
}

std::string HostTextToCp437(std::string_view text) {
  std::string out;
  bool beyondAscii = false;
  Utf8Decoder s;
  for (char ch : text) {
    char32_t c = 0;
    switch (Utf8Next(s, static_cast<uint8_t>(ch), c)) {
      case Utf8Step::More: continue;
      case Utf8Step::Char:
        if (c < 0x80) {
          out += static_cast<char>(c);
        } else {
          const int byte = UnicodeToCp437(c);
          out += byte >= 0x80 ? static_cast<char>(byte) : '?';
          beyondAscii = true;
        }
        continue;
      case Utf8Step::Bad:
      case Utf8Step::Broken: return std::string(text);
    }
  }
  // A sequence cut off at the end is no UTF-8 either.
  return beyondAscii && s.need == 0 ? out : std::string(text);
}
