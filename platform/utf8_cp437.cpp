#include "platform/utf8_cp437.h"

#include <array>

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

Reverse MakeReverse() {
  Reverse r;
  for (int i = 0; i < 128; ++i) {
    r.code[static_cast<size_t>(i)] = Cp437ToUnicode(static_cast<uint8_t>(0x80 + i));
    r.byte[static_cast<size_t>(i)] = static_cast<uint8_t>(0x80 + i);
  }
  // Insertion sort: 128 entries, once.
  for (size_t i = 1; i < 128; ++i)
    for (size_t j = i; j > 0 && r.code[j - 1] > r.code[j]; --j) {
      std::swap(r.code[j - 1], r.code[j]);
      std::swap(r.byte[j - 1], r.byte[j]);
    }
  return r;
}

const Reverse& ReverseTable() {
  static const Reverse table = MakeReverse();
  return table;
}

// Each byte's glyph in UTF-8 (at most three bytes for the code page), made
// once: the way out runs at the speed of a copy.
struct GlyphsUtf8 {
  std::array<std::array<char, 3>, 256> bytes{};
  std::array<uint8_t, 256> length{};
};

GlyphsUtf8 MakeGlyphsUtf8() {
  GlyphsUtf8 g;
  for (int b = 0; b < 256; ++b) {
    std::string s;
    AppendUtf8(s, Cp437ToUnicode(static_cast<uint8_t>(b)));
    g.length[static_cast<size_t>(b)] = static_cast<uint8_t>(s.size());
    for (size_t i = 0; i < s.size(); ++i) g.bytes[static_cast<size_t>(b)][i] = s[i];
  }
  return g;
}

const GlyphsUtf8& GlyphTable() {
  static const GlyphsUtf8 table = MakeGlyphsUtf8();
  return table;
}

}  // namespace

void EncodeForCaller(Utf8EncoderRec& state, std::string_view bytes, std::string& out) {
  const GlyphsUtf8& glyphs = GlyphTable();
  out.reserve(out.size() + bytes.size() + bytes.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char ch = bytes[i];
    const uint8_t b = static_cast<uint8_t>(ch);
    if (state.inSequence) {
      // As the ANSI stage reads it: '[', digits and ';' go on, any other
      // byte ends the sequence.
      out += ch;
      if (b != '[' && b != ';' && (b < '0' || b > '9')) state.inSequence = false;
      continue;
    }
    if (b == 0x1B) {
      out += ch;
      state.inSequence = true;
    } else if (b >= 0x20 && b < 0x7F) {
      // A run of plain text goes at once.
      size_t end = i + 1;
      while (end < bytes.size() && static_cast<uint8_t>(bytes[end]) >= 0x20 && static_cast<uint8_t>(bytes[end]) < 0x7F)
        ++end;
      out.append(bytes.data() + i, end - i);
      i = end - 1;
    } else if (IsControl(b) || (b < 0x20 && !state.lowGlyphs)) {
      out += ch;
    } else {
      out.append(glyphs.bytes[b].data(), glyphs.length[b]);
    }
  }
}

int UnicodeToCp437(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  const Reverse& r = ReverseTable();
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

int DecodeFromCaller(Utf8DecoderRec& s, uint8_t b) {
  if (s.need > 0) {
    if ((b & 0xC0) == 0x80) {
      s.code = (s.code << 6) | (b & 0x3F);
      if (--s.need > 0) return -1;
      const char32_t c = s.code;
      const bool overlong = (s.length == 2 && c < 0x80) || (s.length == 3 && c < 0x800) || (s.length == 4 && c < 0x10000);
      s = Utf8DecoderRec{};
      if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return -1;
      // A glyph whose byte is a control (a smiley is Ctrl-A) would act as
      // one: such characters are dropped.
      const int byte = UnicodeToCp437(c);
      return byte >= 0x80 ? byte : -1;
    }
    // The sequence broke off: it is dropped, and this byte starts afresh.
    s = Utf8DecoderRec{};
  }
  if (b < 0x80) return b;
  if ((b & 0xE0) == 0xC0) {
    s = Utf8DecoderRec{static_cast<uint32_t>(b & 0x1F), 1, 2};
  } else if ((b & 0xF0) == 0xE0) {
    s = Utf8DecoderRec{static_cast<uint32_t>(b & 0x0F), 2, 3};
  } else if ((b & 0xF8) == 0xF0) {
    s = Utf8DecoderRec{static_cast<uint32_t>(b & 0x07), 3, 4};
  }
  // A stray continuation byte or one that never starts UTF-8: dropped.
  return -1;
}

std::string HostTextToCp437(std::string_view text) {
  std::string out;
  bool beyondAscii = false;
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    int length = 0;
    char32_t c = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      c = lead & 0x07;
    } else {
      return std::string(text);
    }
    if (i + static_cast<size_t>(length) > text.size()) return std::string(text);
    for (int k = 1; k < length; ++k) {
      const uint8_t b = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
      if ((b & 0xC0) != 0x80) return std::string(text);
      c = (c << 6) | (b & 0x3F);
    }
    const bool overlong = (length == 2 && c < 0x80) || (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::string(text);
    const int byte = UnicodeToCp437(c);
    out += byte >= 0x80 ? static_cast<char>(byte) : '?';
    beyondAscii = true;
    i += static_cast<size_t>(length);
  }
  return beyondAscii ? out : std::string(text);
}
