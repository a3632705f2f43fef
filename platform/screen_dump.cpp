#include "platform/screen_dump.h"

#include "platform/console.h"
#include "platform/file_replace.h"

namespace {
std::string dumpPath;
uint64_t dumpedGeneration = ~0ULL;
}  // namespace

std::string ScreenImage() {
  std::string image;
  image.reserve(kScreenRows * kScreenCols * 2);
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) {
      image.push_back(static_cast<char>(LocalScreen.At(r, c).ch));
      image.push_back(static_cast<char>(LocalScreen.At(r, c).attr));
    }
  return image;
}

void ScreenDumpSetPath(const std::string& path) {
  dumpPath = path;
  dumpedGeneration = ~0ULL;
}

void ScreenDumpNow() {
  if (dumpPath.empty()) return;
  // A live picture for whoever watches it: not worth a sync at every change.
  // The path may be in a directory others write to, such as /tmp: a link
  // planted there is replaced, not written through.
  ReplaceOptions options;
  options.followLink = false;
  options.durable = false;
  if (ReplaceFile(dumpPath, ScreenImage(), options) == 0) dumpedGeneration = LocalScreen.generation;
}

void ScreenDumpIfChanged() {
  if (dumpPath.empty() || dumpedGeneration == LocalScreen.generation) return;
  ScreenDumpNow();
}
