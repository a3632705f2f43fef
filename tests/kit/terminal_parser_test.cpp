#include "kit/output/terminal_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What the ANSI parser yields, written down as text: runs of glyphs as they
// are, controls as ^X, sequences as <final:count:p1,p2,...>.
struct Recorder {
  std::string events;
  void Text(const uint8_t* glyphs, size_t n, size_t) { events.append(reinterpret_cast<const char*>(glyphs), n); }
  void Control(uint8_t c) { events += "^" + std::to_string(c); }
  void Sequence(uint8_t final, const AnsiParser& p) {
    events += "<" + std::string(1, static_cast<char>(final)) + ":" + std::to_string(p.count) + ":";
    const size_t shown = p.count < kAnsiParams ? p.count : kAnsiParams;
    for (size_t i = 0; i < shown; ++i) events += (i ? "," : "") + std::to_string(p.params[i]);
    events += ">";
  }
  size_t HandOff(const uint8_t*, size_t) { return 0; }
  static size_t NextMayStop(const uint8_t* s, size_t i, size_t n) { return AnsiNextMayStop(s, i, n); }
};

std::string Parse(const std::string& bytes, size_t step) {
  AnsiParser p;
  Recorder r;
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t at = 0; at < bytes.size(); at += step) {
    const size_t n = std::min(step, bytes.size() - at);
    EXPECT_EQ(AnsiParse(p, s + at, n, kAnsiClasses, r), n);
  }
  return r.events;
}

std::string Repeated(const std::string& item, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += item;
  return s;
}

// The parameters of a sequence, read whole or a byte at a time, or split
// anywhere in between: the same events every way.
TEST(TerminalParser, ParametersAreReadTheSameWhateverTheSplit) {
  const std::string ones = Repeated("1,", kAnsiParams - 1) + "1";
  struct Case {
    std::string bytes, events;
  };
  const Case cases[] = {
      {"\x1b[1;33mA", "<m:2:1,33>A"},
      {"\x1b[m", "<m:0:>"},
      {"\x1b[;5H", "<H:2:0,5>"},
      {"\x1b[255m", "<m:1:255>"},
      // A number past 255 ends its sequence; the digit is dropped and what
      // follows is text.
      {"\x1b[25;256mX", "mX"},
      // Past the table the count stops one beyond it; numbers there are
      // dropped, an over-long one too.
      {"\x1b[" + Repeated("1;", kAnsiParams + 5) + "7m", "<m:" + std::to_string(kAnsiParams + 1) + ":" + ones + ">"},
      {"\x1b[" + Repeated("1;", kAnsiParams) + "999m", "<m:" + std::to_string(kAnsiParams + 1) + ":" + ones + ">"},
      // An ESC inside a sequence is passed over; a '[' starts its numbers again.
      {"\x1b[1\x1b;2m", "<m:2:1,2>"},
      {"\x1b[5;\x1b[7m", "<m:1:7>"},
      {"a\r\n\x1b[2J", "a^13^10<J:1:2>"},
  };
  for (const Case& c : cases) {
    for (size_t step : {c.bytes.size(), size_t{1}, size_t{2}, size_t{3}, size_t{5}}) {
      EXPECT_EQ(Parse(c.bytes, step), c.events) << testing::PrintToString(c.bytes) << " in steps of " << step;
    }
  }
}

// The scan for bytes that may end a run of glyphs finds the first of them
// wherever it lies, in the first sixteen bytes or past them, among glyphs
// either side of the stop values (1Fh/20h, 5Fh/60h/61h, high bytes).
TEST(TerminalParser, TheScanFindsTheFirstByteThatMayStopARun) {
  const uint8_t glyphs[] = {0x20, 0x21, 0x5F, 0x61, 0x7F, 0x80, 0x9F, 0xE0, 0xFF};
  const uint8_t stops[] = {0x00, 0x01, 0x1B, 0x1F, '`'};
  for (size_t length = 0; length <= 48; ++length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = glyphs[i % sizeof glyphs];
    EXPECT_EQ(AnsiNextMayStop(bytes.data(), 0, length), length) << length;
    for (size_t at = 0; at < length; ++at)
      for (uint8_t stop : stops) {
        std::vector<uint8_t> with = bytes;
        with[at] = stop;
        if (at + 1 < length) with[length - 1] = stops[0];  // a later stop is not the first
        for (size_t from = 0; from <= at; from += 5)
          EXPECT_EQ(AnsiNextMayStop(with.data(), from, length), at) << length << " " << at << " " << int{stop};
      }
  }
}

}  // namespace
