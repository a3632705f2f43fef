// Code page 437 glyphs as Unicode code points, for showing PC screen bytes on a
// modern terminal. Bytes below 20h are shown as their PC glyphs (smileys,
// card suits, arrows) as PC video memory shows them.
#pragma once
#include <cstdint>

#include <string>
#include <string_view>

char32_t Cp437ToUnicode(uint8_t byte);

// A code point as UTF-8.
std::string Utf8(char32_t c);
// Code page 437 text as UTF-8, each byte as the glyph a PC shows for it.
std::string Cp437ToUtf8(std::string_view bytes);
