// The text of a one-liner as the clients of other boards write it: pipe
// codes (|00 to |31) and ANSI sequences for colour, which this wall shows
// its own way.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The colour of a one-liner that names none.
constexpr uint8_t kOnelinerColour = 7;

struct OnelinerText {
  std::string text;                  // code page 437, no codes, no control bytes, no blanks at either end
  uint8_t colour = kOnelinerColour;  // of the whole line
};

// Takes the codes and control bytes out. A line whose leading codes hold a
// foreground pipe code (|01 to |15) is given the last of them as its colour.
OnelinerText CleanOnelinerText(std::string_view text);
