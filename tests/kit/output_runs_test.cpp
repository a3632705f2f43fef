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

#include "kit/link/screen_writer.h"
#include "kit/link/terminal_emulator.h"
#include "kit/output/display_file.h"
#include "kit/output/embedded_codes.h"
#include "kit/output/output_channel.h"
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
  const int state[4] = {LocalScreen.curX, LocalScreen.curY, CurrentAttr, RemoteAttr};
  return Fnv(h, state, sizeof state);
}

struct PrintsRec {
  uint64_t sent = kFnvStart;
  uint64_t screens = kFnvStart;  // the grid at every kSnapshot bytes and at the end
  bool operator==(const PrintsRec&) const = default;
};
constexpr size_t kSnapshot = 1024;

enum class Cut { Whole, Bytes, Random };

// Writes text into a fresh session, cut as asked (never across a snapshot
// point).
PrintsRec Write(const std::string& text, Cut cut, bool abortKeys) {
  StartTestSession();
  UseMemoryLink();
  ResetTerminalEmulator();
  TakeSent();
  AbortKeys = abortKeys ? "Ss" : "";
  PrintsRec p;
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
    StdWrite(text.substr(at, n));
    at += n;
    const std::string sent = TakeSent();
    p.sent = Fnv(p.sent, sent.data(), sent.size());
    if (at % kSnapshot == 0 || at == text.size()) p.screens = ScreenHash(p.screens);
  }
  AbortKeys.clear();
  ResetTerminalEmulator();
  return p;
}

// Bytes weighted towards what the stages act on: ESC, '[', digits and ';',
// the AVATAR lead bytes and their commands, the console's controls.
std::string RandomStream(size_t n) {
  static const char kBiased[] = "\x1b\x1b[[[0123456789;;;mHJKABCDsu\x16\x16\x19\x0c\x01\x08\x0a\x0d\x09\x08";
  std::string s;
  uint64_t x = 88172645463325252ULL;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const uint8_t pick = static_cast<uint8_t>(x >> 24);
    const char c = pick < 96 ? kBiased[(x >> 40) % (sizeof kBiased - 1)] : static_cast<char>(x >> 48);
    s += c;
  }
  return s;
}

// The expander's codes wait for keys and end sessions, which is not what is
// compared here: they become a shading glyph. Art ends at its SAUCE mark.
std::string WithoutCodes(std::string s) {
  s = s.substr(0, s.find('\x1a'));
  for (char& c : s)
    if (ExpanderActsOn(c)) c = '\xB1';
  return s;
}

struct InputRec {
  std::string name;
  std::string bytes;
};

std::vector<InputRec> Inputs() {
  std::vector<InputRec> inputs;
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
      inputs.push_back({f.filename().string(), WithoutCodes(ss.str())});
    }
  }
  inputs.push_back({"random", WithoutCodes(RandomStream(48 * 1024))});
  return inputs;
}

// Recorded once from the byte-at-a-time emulator, written whole: the input,
// what was sent, the screens. QUIP_PRINT_PRINTS=1 prints the table anew.
struct RecordedRec {
  const char* name;
  uint64_t sent, screens;
};
const RecordedRec kRecorded[] = {
#include "output_runs_prints.inc"
};

TEST(OutputRuns, AnyCutGivesTheSameBytesAndScreens) {
  for (const InputRec& in : Inputs()) {
    for (bool abortKeys : {false, true}) {
      const PrintsRec whole = Write(in.bytes, Cut::Whole, abortKeys);
      EXPECT_TRUE(whole == Write(in.bytes, Cut::Bytes, abortKeys)) << in.name << " " << abortKeys;
      EXPECT_TRUE(whole == Write(in.bytes, Cut::Random, abortKeys)) << in.name << " " << abortKeys;
    }
  }
}

TEST(OutputRuns, TheSameAsTheEmulatorBefore) {
  const bool print = std::getenv("QUIP_PRINT_PRINTS") != nullptr;
  size_t checked = 0;
  for (const InputRec& in : Inputs()) {
    const PrintsRec p = Write(in.bytes, Cut::Whole, false);
    if (print) {
      std::printf("    {\"%s\", 0x%016llxULL, 0x%016llxULL},\n", in.name.c_str(),
                  static_cast<unsigned long long>(p.sent), static_cast<unsigned long long>(p.screens));
      continue;
    }
    for (const RecordedRec& r : kRecorded) {
      if (in.name != r.name) continue;
      EXPECT_EQ(p.sent, r.sent) << in.name;
      EXPECT_EQ(p.screens, r.screens) << in.name;
      ++checked;
    }
  }
  // The random stream is always there; the corpus is when it is beside us.
  if (!print) {
    EXPECT_GE(checked, 1u);
  }
}

}  // namespace
