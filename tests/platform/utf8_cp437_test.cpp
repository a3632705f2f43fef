/*
 * Checks the translation between CP437 bytes and a UTF-8 caller in both directions. Encode and
 * Decode wrap the two converters with a fresh state for each call, and the tables compare what
 * comes out byte for byte. The state matters because an escape sequence or a character may arrive
 * in parts.
 */
#include "platform/utf8_cp437.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace {

// One state serves all the pieces, so a sequence cut between two of them is still recognised.
std::string Encode(std::initializer_list<std::string> pieces) {
  Utf8Encoder state;
  std::string out;
  for (const std::string& p : pieces) EncodeForCaller(state, p, out);
  return out;
}

// A negative result means that this byte yields nothing: the character is unfinished or has been
// dropped.
std::string Decode(const std::string& bytes) {
  Utf8Decoder state;
  std::string out;
  for (char c : bytes) {
    const int b = DecodeFromCaller(state, static_cast<uint8_t>(c));
    if (b >= 0) out += static_cast<char>(b);
  }
  return out;
}

TEST(Utf8Cp437, EveryHighGlyphGoesOutAndComesBackAsItsByte) {
  // The counter is an int because a uint8_t could not pass 0xFF and the loop would not end.
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string encoded = Encode({std::string(1, static_cast<char>(b))});
    std::string expected;
    AppendUtf8(expected, Cp437ToUnicode(static_cast<uint8_t>(b)));
    EXPECT_EQ(encoded, expected) << b;
    EXPECT_EQ(Decode(encoded), std::string(1, static_cast<char>(b))) << b;
  }
}

TEST(Utf8Cp437, ControlsAndSequencesPassAndOtherLowBytesAreGlyphs) {
  struct Case {
    const char* what;
    std::initializer_list<std::string> pieces;
    std::string expected;
  };
  // Literals are split after \x0c because a following b would be read as part of the hex escape.
  // The string holding a NUL needs its length, or it would end there.
  const Case cases[] = {
      {"line ends, bell, backspace, form feed",
       {"a\r\n\x07\x08\x0c"
        "b"},
       "a\r\n\x07\x08\x0c"
       "b"},
      {"a colour code and a block", {"\x1b[1;37m\xDB"}, "\x1b[1;37m\xE2\x96\x88"},
      {"a sequence cut between pieces", {"\x1b[", "1;3", "7m\xB0"}, "\x1b[1;37m\xE2\x96\x91"},
      {"the sequence ends at its letter", {"\x1b[2J1"}, "\x1b[2J1"},
      {"a smiley, a ring (tab) and the house", {"\x01\x09\x7f"}, "\xE2\x98\xBA\xE2\x97\x8B\xE2\x8C\x82"},
      {"the separator of the wall", {"\xE8"}, "\xCE\xA6"},
      {"NUL, drawn as a blank", {std::string("a\0b", 3)}, "a b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.pieces), c.expected) << c.what;
}

// A plain caller's terminal takes low bytes as controls: the kit's clear
// screen (an AVATAR colour and a form feed) must not show as glyphs there.
TEST(Utf8Cp437, APlainCallersLowBytesStayAsTheyAre) {
  Utf8Encoder plain;
  // This spares the bytes below 0x20 alone: 0x7F still goes out as the house, E2 8C 82, and 0xE8
  // as CE A6.
  plain.lowGlyphs = false;
  std::string out;
  EncodeForCaller(plain,
                  "\x16\x01\x03\x0c"
                  "a\xE8\x7f",
                  out);
  EXPECT_EQ(out,
            "\x16\x01\x03\x0c"
            "a\xCE\xA6\xE2\x8C\x82");
}

TEST(Utf8Cp437, TypedCharactersBecomeTheirBytesOrNothing) {
  struct Case {
    const char* what;
    std::string typed;
    std::string stored;
  };
  // The smiley and the house stand at 0x01 and 0x7F in CP437, which would act as keys, so they are
  // dropped; the same bytes typed raw are kept. After a broken sequence the next byte counts
  // afresh: C3 is lost, the b behind it stays.
  const Case cases[] = {
      {"plain text", "Hi all", "Hi all"},
      {"an accent", "caf\xC3\xA9", "caf\x82"},
      {"the wall's separator", "\xCE\xA6", "\xE8"},
      {"no glyph (euro sign)",
       "a\xE2\x82\xAC"
       "b",
       "ab"},
      {"a glyph that is a control (smiley)",
       "a\xE2\x98\xBA"
       "b",
       "ab"},
      {"the house would be DEL",
       "a\xE2\x8C\x82"
       "b",
       "ab"},
      {"a four-byte character",
       "a\xF0\x9F\x98\x80"
       "b",
       "ab"},
      {"a stray continuation byte",
       "a\xA9"
       "b",
       "ab"},
      {"a sequence broken off",
       "a\xC3"
       "b",
       "ab"},
      {"an overlong slash",
       "a\xC0\xAF"
       "b",
       "ab"},
      {"a surrogate",
       "a\xED\xA0\x80"
       "b",
       "ab"},
      {"bytes never in UTF-8",
       "a\xFE\xFF"
       "b",
       "ab"},
      {"controls stay keys", "\x1b[A\r\x7f", "\x1b[A\r\x7f"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.typed), c.stored) << c.what;
}

}  // namespace
