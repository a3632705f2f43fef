// Real art and a random byte stream through the whole output pipeline: however
// the bytes are cut into writes (whole, a byte at a time, random pieces) the
// caller gets the same bytes and the local grid goes through the same states,
// and both match fingerprints recorded from the byte-at-a-time emulator this
// one replaced.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/output/display_file.h"
#include "kit/output/embedded_codes.h"
#include "kit/output/output_channel.h"
#include "kit/output/screen_writer.h"
#include "kit/output/terminal_emulator.h"
#include "platform/console.h"
#include "support/memory_link.h"
#include "support/test_env.h"

namespace {

uint64_t Fnv(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ULL;
  return h;
}
constexpr uint64_t kFnvStart = 0xcbf29ce484222325ULL;

// The grid, the cursor and the colours, as the sysop would see them.
uint64_t ScreenHash(uint64_t h) {
  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenCols; ++col) {
      const uint8_t cell[2] = {CellChar(col, row), CellAttr(col, row)};
      h = Fnv(h, cell, 2);
    }
  const int state[4] = {LocalScreen.curX, LocalScreen.curY, KitOutput.screen.CurrentAttr, KitOutput.screen.RemoteAttr};
  return Fnv(h, state, sizeof state);
}

struct Prints {
  uint64_t sent = kFnvStart;
  uint64_t screens = kFnvStart;  // the grid at every kSnapshot bytes and at the end
  bool operator==(const Prints&) const = default;
};
constexpr size_t kSnapshot = 1024;

enum class Cut { Whole, Bytes, Random };

// Writes text into a fresh session, cut as asked (never across a snapshot
// point).
Prints Write(const std::string& text, Cut cut, bool abortKeys) {
  StartTestSession();
  UseMemoryLink();
  ResetTerminalEmulator(KitOutput);
  TakeSent();
  KitOutput.display.AbortKeys = abortKeys ? "Ss" : "";
  Prints p;
  uint32_t seed = 2026;
  size_t at = 0;
  while (at < text.size()) {
    const size_t toSnapshot = kSnapshot - at % kSnapshot;
    size_t n = toSnapshot;
    if (cut == Cut::Bytes) n = 1;
    if (cut == Cut::Random) {
      seed = seed * 1103515245u + 12345u;
      n = 1 + (seed >> 16) % 300;
    }
    n = std::min({n, toSnapshot, text.size() - at});
    WriteText(text.substr(at, n));
    at += n;
    const std::string sent = TakeSent();
    p.sent = Fnv(p.sent, sent.data(), sent.size());
    if (at % kSnapshot == 0 || at == text.size()) p.screens = ScreenHash(p.screens);
  }
  KitOutput.display.AbortKeys.clear();
  ResetTerminalEmulator(KitOutput);
  return p;
}

// A random stream of what the stages act on: ANSI sequences (well formed,
// with many parameters, over-long numbers, cut short or restarted), AVATAR
// commands with random arguments, glyph runs long enough to wrap, the
// console's controls, and raw bytes of every value.
std::string RandomStream(size_t n) {
  uint64_t x = 88172645463325252ULL;
  auto next = [&x](uint32_t below) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return static_cast<uint32_t>((x >> 20) % below);
  };
  static const char kFinals[] = "mmmmmHfABCDsuJKLMm?h";
  std::string s;
  while (s.size() < n) {
    switch (next(8)) {
      case 0:
      case 1: {
        s += "\x1b[";
        // Now and then about as many parameters as the table holds.
        for (uint32_t k = next(40) == 0 ? 96 + next(8) : next(5), i = 0; i < k; ++i) {
          if (i > 0) s += ';';
          const uint32_t v = next(10) == 0 ? next(400) : k > 5 ? next(10) : next(50);
          if (next(6) != 0) s += std::to_string(v);
        }
        // Empty parameters, as many as the table holds and more.
        if (next(60) == 0) s += std::string(97 + next(6), ';');
        // Now and then cut short by another sequence, or without '['.
        if (next(12) == 0) s += next(2) ? "\x1b" : "\x1b[";
        s += kFinals[next(sizeof kFinals - 1)];
        break;
      }
      case 2: {
        static const uint8_t kCommands[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x19, 0x20};
        const uint8_t command = kCommands[next(sizeof kCommands)];
        s += '\x16';
        s += static_cast<char>(command);
        const uint32_t args = command == 0x19 ? 0 : next(7);
        if (command == 0x19) {
          const uint32_t len = next(6);
          s += static_cast<char>(len);
          for (uint32_t i = 0; i < len; ++i) s += static_cast<char>(0x20 + next(0x60));
          s += static_cast<char>(next(5));
        }
        for (uint32_t i = 0; i < args; ++i) s += static_cast<char>(next(90));
        break;
      }
      case 3:
        s += '\x19';
        s += static_cast<char>(next(4) == 0 ? next(32) : 0xB0 + next(4));
        s += static_cast<char>(next(100));
        break;
      case 4:
      case 5:
        for (uint32_t k = 1 + next(next(8) == 0 ? 200 : 8), i = 0; i < k; ++i)
          s += static_cast<char>(0x20 + next(0xE0));
        break;
      case 6: {
        static const char kControls[] = "\r\n\r\n\x08\x07\x09\x0c";
        s += kControls[next(sizeof kControls - 1)];
        break;
      }
      default:
        for (uint32_t k = 1 + next(4), i = 0; i < k; ++i) s += static_cast<char>(next(256));
        break;
    }
  }
  return s;
}

// The expander's codes wait for keys and end sessions, which is not what is
// compared here: they become a shading glyph.
std::string WithoutCodes(std::string s) {
  for (char& c : s)
    if (ExpanderActsOn(c)) c = '\xB1';
  return s;
}

struct Input {
  std::string name;
  std::string bytes;
};

std::vector<Input> Inputs() {
  std::vector<Input> inputs;
  const std::filesystem::path corpus = std::filesystem::path(QUIP_CORPUS_DIR) / "ansi";
  if (std::filesystem::is_directory(corpus)) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(corpus))
      if (e.is_regular_file() && e.path().extension() == ".ans") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      // Art ends at its SAUCE mark.
      const std::string art = ss.str();
      inputs.push_back({f.filename().string(), WithoutCodes(art.substr(0, art.find('\x1a')))});
    }
  }
  inputs.push_back({"random", WithoutCodes(RandomStream(48 * 1024))});
  return inputs;
}

// Recorded once from the byte-at-a-time emulator, written whole: the input,
// what was sent, the screens. QUIP_PRINT_PRINTS=1 prints the table anew.
struct Recorded {
  const char* name;
  uint64_t sent, screens;
};
const Recorded kRecorded[] = {
#include "output_runs_prints.inc"
};

TEST(OutputRuns, AnyCutGivesTheSameBytesAndScreens) {
  for (const Input& in : Inputs()) {
    for (bool abortKeys : {false, true}) {
      const Prints whole = Write(in.bytes, Cut::Whole, abortKeys);
      EXPECT_TRUE(whole == Write(in.bytes, Cut::Bytes, abortKeys)) << in.name << " " << abortKeys;
      EXPECT_TRUE(whole == Write(in.bytes, Cut::Random, abortKeys)) << in.name << " " << abortKeys;
    }
  }
}

TEST(OutputRuns, TheSameAsTheEmulatorBefore) {
  const bool print = std::getenv("QUIP_PRINT_PRINTS") != nullptr;
  size_t checked = 0;
  for (const Input& in : Inputs()) {
    const Prints p = Write(in.bytes, Cut::Whole, false);
    if (print) {
      std::printf("    {\"%s\", 0x%016llxULL, 0x%016llxULL},\n", in.name.c_str(),
                  static_cast<unsigned long long>(p.sent), static_cast<unsigned long long>(p.screens));
      continue;
    }
    for (const Recorded& r : kRecorded) {
      if (in.name != r.name) continue;
      EXPECT_EQ(p.sent, r.sent) << in.name;
      EXPECT_EQ(p.screens, r.screens) << in.name;
      ++checked;
    }
  }
  // The random stream is always there; the corpus is when it is beside us.
  if (!print) { EXPECT_GE(checked, 1u); }
}

}  // namespace
