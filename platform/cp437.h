// Code page 437 glyphs as Unicode code points, for showing PC screen bytes on a
// modern terminal. Bytes below 20h are shown as their PC glyphs (smileys,
// card suits, arrows) as PC video memory shows them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp437_glyphs.h"

constexpr char32_t Cp437ToUnicode(uint8_t byte) { return kCp437Glyphs[byte]; }
// The UTF-8 encoding of a code point: its first `length` bytes (1 to 4).
struct Utf8Bytes {
  char bytes[4];
  size_t length;
};
constexpr Utf8Bytes Utf8Of(char32_t c) {
  if (c < 0x80) return {{static_cast<char>(c)}, 1};
  if (c < 0x800) return {{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))}, 2};
  if (c < 0x10000)
    return {{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
             static_cast<char>(0x80 | (c & 0x3F))},
            3};
  return {{static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
           static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))},
          4};
}
// Appends the UTF-8 encoding of a code point.
inline void AppendUtf8(std::string& out, char32_t c) {
  const Utf8Bytes u = Utf8Of(c);
  out.append(u.bytes, u.length);
}
// Code page 437 text as UTF-8 for a terminal; no byte of it can act on the
// terminal, as control bytes become their PC glyphs.
std::string Cp437ToUtf8(std::string_view bytes);
// Each byte as its glyph from the table, in the multibyte charset of the
// locale already set (LC_CTYPE); '?' for a glyph the charset lacks.
std::string GlyphsInLocale(std::string_view bytes, const wchar_t (&glyph)[256]);
// Code page 437 text in the charset of the user's locale (LC_CTYPE of the
// environment): UTF-8 under a UTF-8 locale, else each glyph the charset has,
// and '?' for one it lacks.
std::string Cp437ToLocaleText(std::string_view bytes);
