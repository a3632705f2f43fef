// How fast `quipwall --wall-import` puts foreign lines on the wall: an area
// of 1,000 messages from another board, taken in whole by one import.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "door/echo_import.h"
#include "door/echo_message.h"
#include "kit/link/session_info.h"

namespace {

// A file that cannot be opened is skipped without a word; for a message, the count check in the
// benchmark then shows it.
void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The area is written once, outside the timed loop, and every run imports the same files.
void BM_ImportThousandForeignLines(benchmark::State& state) {
  char tmpl[] = "/tmp/quipbench.XXXXXX";
  const std::string home = std::string(mkdtemp(tmpl)) + "/";
  const std::string area = home + "area/";
  mkdir(area.c_str(), 0755);
  // RunWallImport is given no path, so the scratch directory is set here first, with its trailing
  // separator.
  ThisHost().info.HomeDir = home;
  WriteBytes(home + "QUIPWALL.FTN", "Area " + area + "\r\nAddress 2:250/1\r\nTag BBSA\r\nOrigin A\r\n");
  EchoSettings other;
  // Address and tag both differ from those in QUIPWALL.FTN, which makes the lines foreign.
  other.address = FtnAddress{2, 250, 2, 0};
  other.boardTag = "BBSB";
  other.origin = "The B board";
  const int messages = static_cast<int>(state.range(0));
  std::string coded;
  // Each character gets a byte of value 50 in front, so the 40 characters become 80 bytes.
  for (char c : std::string("Greetings from the other board, 40 chars"))
    coded += std::string{static_cast<char>(40 + 10), c};
  // Files run from 2.msg to 1001.msg for 1,000 messages, each with its own caller name and number.
  for (int i = 0; i < messages; ++i)
    WriteBytes(area + std::to_string(2 + i) + ".msg", FormatEchoMessage("Caller " + std::to_string(i) + " \xE8 ", coded,
                                                                        other, static_cast<uint32_t>(1000 + i), 0));
  FILE* devnull = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    state.PauseTiming();
    unlink((home + kImportMarkFileName).c_str());  // every run takes the whole area again
    state.ResumeTiming();
    ImportCounts counts;
    RunWallImport(devnull, devnull, &counts);
    if (counts.added != messages) state.SkipWithError("not every line was taken");
  }
  // Counts messages, so the reported rate is lines per second and not imports.
  state.SetItemsProcessed(state.iterations() * messages);
  std::fclose(devnull);
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_ImportThousandForeignLines)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
