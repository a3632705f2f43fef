// The information that the Ctrl-K and Ctrl-F codes stand for: fields of the
// caller's exit record, the date and time, and counts and names read from the
// host's message base and group files.
#pragma once
#include <cstdint>
#include <string>

// Eight characters, bit 0 first: "X" for a set bit, "-" for a clear one.
std::string DoorFlagText(uint8_t flags);

// The text for the character after Ctrl-K (already upper-cased); empty for a
// character that is no information code.
std::string CtrlKInfo(char c);

// The text for the character after Ctrl-F (letters already upper-cased);
// empty for a character that is no information code.
std::string CtrlFInfo(char c);
