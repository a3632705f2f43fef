// Code page 437 to and from UTF-8 for a caller whose terminal speaks UTF-8:
// what the door sends is turned into Unicode characters as it goes out, and
// what the caller types is turned back into code page 437 bytes as it comes
// in. Both work on a stream: a sequence may be cut between two pieces.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The stream going out. Controls stay controls (BEL, BS, LF, FF, CR) and
// escape sequences pass as they are, read as the local ANSI stage reads
// them; every other byte is a glyph and goes out as its character (NUL as a
// blank).
struct Utf8Encoder {
  bool inSequence = false;  // after ESC, until the sequence's last byte
  // Bytes below 20h are glyphs as on a PC ANSI terminal (the sysop's screen
  // shows them so); false for a plain caller, whose terminal takes them as
  // controls (the kit's clear-screen code among them).
  bool lowGlyphs = true;
};
void EncodeForCaller(Utf8Encoder& state, std::string_view bytes, std::string& out);

// The stream coming in. Feeding a byte gives the code page 437 byte it
// completes, or -1 for none yet. A character with no glyph in the code page,
// a glyph that would be a control byte (below 20h, and 7Fh), and malformed
// UTF-8 are dropped whole; never a piece of one.
struct Utf8Decoder {
  uint32_t code = 0;  // the character so far
  int need = 0;       // continuation bytes still to come
  int length = 0;     // bytes in the whole sequence, for overlong forms
};
int DecodeFromCaller(Utf8Decoder& state, uint8_t byte);

// One byte of UTF-8 through the decoder: Char with the character in c when
// the byte completes one (an ASCII byte is one), More while a sequence goes
// on, Bad for a byte that cannot start one or a sequence that is no
// character (overlong, a surrogate, beyond Unicode), Broken when a sequence
// broke off before this byte, which was not taken. The decoder is ready for
// a new character after anything but More.
enum class Utf8Step { More, Char, Bad, Broken };
Utf8Step Utf8Next(Utf8Decoder& state, uint8_t byte, char32_t& c);

// The code page 437 byte for a character, or -1 when it has none.
int UnicodeToCp437(char32_t c);

// A text a host wrote into one of its files (a caller's name): when it is
// valid UTF-8 with at least one character beyond ASCII it is converted, each
// character without a glyph of its own in the code page (or with one only
// among the control bytes) as "?"; any other text is code page 437 already
// and comes back as it is.
std::string HostTextToCp437(std::string_view text);
