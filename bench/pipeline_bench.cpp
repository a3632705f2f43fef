// The output pipeline per byte: ANSI art written through DoorOutput (AVATAR
// stage, embedded-code expander, link, ANSI stage onto the local grid), each
// stage on its own, and a 4 MiB display file shown with paging off.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "discard_link.h"
#include "kit/link/com.h"
#include "kit/output/display_file.h"
#include "kit/output/embedded_codes.h"
#include "kit/output/output_channel.h"
#include "kit/output/terminal_emulator.h"
#include "sample_data.h"

namespace {

constexpr size_t kArtBytes = 64 * 1024;
constexpr size_t kFileBytes = 4 * 1024 * 1024;

const std::string& Art() {
  static const std::string art = SampleAnsiArt(kArtBytes);
  return art;
}

void PerByte(benchmark::State& state, size_t bytesPerIteration) {
  const auto n = static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytesPerIteration);
  state.SetBytesProcessed(n);
  state.counters["time_per_byte"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Writes in the pieces a display file uses (128 bytes); with the abort keys
// of the door's background ("Ss") every byte also looks for a key.
void BM_PipelineWrite(benchmark::State& state) {
  BenchSessionStart(state.range(0) ? EmulationKind::Avatar : EmulationKind::Ansi);
  KitOutput.display.AbortKeys = state.range(1) ? "Ss" : "";
  const std::string& art = Art();
  for (auto _ : state) {
    for (size_t at = 0; at < art.size(); at += kTextBufferSize)
      WriteText(std::string_view(art).substr(at, kTextBufferSize));
  }
  KitOutput.display.AbortKeys.clear();
  PerByte(state, art.size());
  state.counters["link_sends_per_KiB"] =
      benchmark::Counter(static_cast<double>(Sent.sends) / (static_cast<double>(Sent.bytes) / 1024.0 + 1e-9));
}
BENCHMARK(BM_PipelineWrite)->ArgNames({"avatar", "abortkeys"})->ArgsProduct({{0, 1}, {0, 1}});

void BM_StageAvatar(benchmark::State& state) {
  BenchSessionStart(EmulationKind::Ansi);
  const std::string& art = Art();
  for (auto _ : state)
    for (char c : art) benchmark::DoNotOptimize(AvatarStage(KitOutput, static_cast<uint8_t>(c)));
  PerByte(state, art.size());
}
BENCHMARK(BM_StageAvatar);

void BM_StageExpander(benchmark::State& state) {
  BenchSessionStart(EmulationKind::Ansi);
  const std::string& art = Art();
  // As the channel's driver gives it characters: the text appended to one
  // string that is used again.
  std::string text;
  for (auto _ : state)
    for (char c : art) {
      text.clear();
      benchmark::DoNotOptimize(ExpandCode(c, text));
      benchmark::DoNotOptimize(text.data());
    }
  PerByte(state, art.size());
}
BENCHMARK(BM_StageExpander);

void BM_StageAnsi(benchmark::State& state) {
  BenchSessionStart(EmulationKind::Ansi);
  const std::string& art = Art();
  for (auto _ : state)
    for (char c : art) AnsiStage(KitOutput, static_cast<uint8_t>(c));
  PerByte(state, art.size());
}
BENCHMARK(BM_StageAnsi);

// The picture written to the scratch directory as bigart.EXT; returns the
// name the door's display is given, which adds the caller's extension.
std::string WriteBigArt(const char* ext, const std::string& art) {
  if (std::FILE* f = std::fopen((BenchScratchDir() + "bigart." + ext).c_str(), "wb")) {
    std::fwrite(art.data(), 1, art.size(), f);
    std::fclose(f);
  }
  return "bigart";
}

const std::string& BigFile() {
  static const std::string name = WriteBigArt("ANS", SampleAnsiArt(kFileBytes));
  return name;
}

const std::string& BigAvatarFile() {
  static const std::string name = WriteBigArt("AVT", SampleAvatarArt(kFileBytes));
  return name;
}

// The door's background call, on the discarding link; with avatar:1 an
// AVATAR caller shown an AVATAR picture of the same size.
void BM_DisplayFile4MiB(benchmark::State& state) {
  const bool avatar = state.range(0) != 0;
  const std::string& name = avatar ? BigAvatarFile() : BigFile();
  BenchSessionStart(avatar ? EmulationKind::Avatar : EmulationKind::Ansi);
  for (auto _ : state) {
    if (DoorDisplayFile(name, "Ss", 0) != 0) state.SkipWithError("display file not shown");
  }
  PerByte(state, kFileBytes);
}
BENCHMARK(BM_DisplayFile4MiB)->ArgName("avatar")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same on the platform's socket link, another thread reading the far
// end as fast as it can: adds what the link's checks and writes cost; with
// utf8:1 the caller's terminal speaks UTF-8 (--charset utf8), which adds the
// encoding.
void BM_DisplayFile4MiBSocket(benchmark::State& state) {
  const std::string& name = BigFile();
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  std::thread reader([fd = sv[0]] {
    char buf[1 << 16];
    while (read(fd, buf, sizeof buf) > 0) {}
  });
  BenchSessionStartSocket(EmulationKind::Ansi, sv[1]);
  ComSetUtf8(state.range(0) != 0);
  for (auto _ : state) {
    if (DoorDisplayFile(name, "Ss", 0) != 0) state.SkipWithError("display file not shown");
  }
  PerByte(state, kFileBytes);
  shutdown(sv[1], SHUT_RDWR);
  reader.join();
  close(sv[0]);
  close(sv[1]);
  BenchSessionStart(EmulationKind::Ansi);
}
BENCHMARK(BM_DisplayFile4MiBSocket)->ArgName("utf8")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
