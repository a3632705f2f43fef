#include "platform/screen_dump.h"

#include "platform/console.h"
#include "platform/file_replace.h"

namespace {

std::string ImageOf(const ConsoleState& screen) {
  std::string image;
  image.reserve(kScreenRows * kScreenCols * 2);
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) {
      image.push_back(static_cast<char>(screen.At(r, c).ch));
      image.push_back(static_cast<char>(screen.At(r, c).attr));
    }
  return image;
}

void DumpNow(ScreenDump& dump, const ConsoleState& screen) {
  if (dump.path.empty()) return;
  // A live picture for whoever watches it: not worth a sync at every change.
  // The path may be in a directory others write to, such as /tmp: a link
  // planted there is replaced, not written through.
  ReplaceOptions options;
  options.followLink = false;
  options.durable = false;
  if (ReplaceFile(dump.path, ImageOf(screen), options) == 0) dump.dumpedGeneration = screen.generation;
}

}  // namespace

void ScreenDumpSetPath(const std::string& path) { ProcessScreenDump = ScreenDump{path}; }

void ScreenDumpNow() { DumpNow(ProcessScreenDump, LocalScreen); }

void ScreenDumpIfChanged() {
  ScreenDump& dump = ProcessScreenDump;
  const ConsoleState& screen = LocalScreen;
  if (dump.path.empty() || dump.dumpedGeneration == screen.generation) return;
  DumpNow(dump, screen);
}
