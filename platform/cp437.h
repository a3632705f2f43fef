// Code page 437 glyphs as Unicode code points, for showing PC screen bytes on a
// modern terminal. Bytes below 20h are shown as their PC glyphs (smileys,
// card suits, arrows) as PC video memory shows them.
#pragma once
#include <cstdint>

char32_t Cp437ToUnicode(uint8_t byte);
