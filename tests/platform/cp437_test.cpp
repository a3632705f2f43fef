/*
 * Checks the CP437 to Unicode mapping from two sides: chosen bytes against their exact glyphs,
 * then all 256 bytes for being printable and distinct, which catches slips in bytes the first list
 * does not name.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(Cp437, KnownGlyphs) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x0D, U'\u266A'}, {0x10, U'\u25BA'}, {0x1A, U'\u2192'},
      {0x1B, U'\u2190'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
      {0x9E, U'\u20A7'}, {0x9F, U'\u0192'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xC4, U'\u2500'},
      {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDA, U'\u250C'}, {0xDB, U'\u2588'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'},
      {0xE6, U'\u00B5'}, {0xE8, U'\u03A6'}, {0xED, U'\u03C6'}, {0xEE, U'\u03B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'},
      {0xFB, U'\u221A'}, {0xFC, U'\u207F'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << "byte " << int(c.byte);
}

// Every byte must show as something printable and tell itself apart; only 00h
// is a deliberate second blank.
TEST(Cp437, EveryByteIsAPrintableDistinctGlyph) {
  std::map<char32_t, int> seen;
  for (int b = 0; b < 256; ++b) {
    char32_t u = Cp437ToUnicode(static_cast<uint8_t>(b));
    // The upper bound leaves out A0h itself, so byte FFh, which maps to U+00A0, passes.
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << "control code for byte " << b;
    auto [it, fresh] = seen.emplace(u, b);
    // Bytes come in ascending order and emplace keeps the first one, so the one allowed pair, both
    // U+0020, is met with 00h stored and 20h arriving.
    if (!fresh) { EXPECT_TRUE(it->second == 0x00 && b == 0x20) << "bytes " << it->second << " and " << b; }
  }
}

}  // namespace
