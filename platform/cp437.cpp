/*
 * Converts code page 437 bytes to text, one character per byte, directly to UTF-8 or through a
 * 256-entry glyph table into the LC_CTYPE character set.
 */
#include "platform/cp437.h"

#include <langinfo.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  for (char b : bytes) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(b)));
  return out;
}

std::string GlyphsInLocale(std::string_view bytes, const wchar_t (&glyph)[256]) {
  std::string out;
  std::mbstate_t state{};
  char mb[MB_LEN_MAX];
  for (char b : bytes) {
    // Without the cast, bytes from 80h up would index below the table where char is signed.
    const size_t n = std::wcrtomb(mb, glyph[static_cast<uint8_t>(b)], &state);
    if (n == static_cast<size_t>(-1)) {
      out += '?';
      // A failed conversion leaves the state unspecified, so the next byte starts afresh.
      state = std::mbstate_t{};
    } else {
      out.append(mb, n);
    }
  }
  return out;
}

std::string Cp437ToLocaleText(std::string_view bytes) {
  // Asked at the end of the program, where nothing else depends on it.
  if (!std::setlocale(LC_CTYPE, "")) std::setlocale(LC_CTYPE, "C");
  // In other character sets, a glyph they lack comes out as '?'.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return Cp437ToUtf8(bytes);
  wchar_t glyph[256];
  for (int b = 0; b < 256; ++b) glyph[b] = static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(b)));
  return GlyphsInLocale(bytes, glyph);
}
