#include "platform/screen_dump.h"

#include "platform/console.h"
#include "platform/file_replace.h"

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

void ScreenDumpSetPath(const std::string& path) { ProcessScreenDump = ScreenDumpRec{path}; }

void ScreenDumpNow() {
  if (ProcessScreenDump.path.empty()) return;
  // A live picture for whoever watches it: not worth a sync at every change.
  // The path may be in a directory others write to, such as /tmp: a link
  // planted there is replaced, not written through.
  ReplaceOptions options;
  options.followLink = false;
  options.durable = false;
  if (ReplaceFile(ProcessScreenDump.path, ScreenImage(), options) == 0)
    ProcessScreenDump.dumpedGeneration = LocalScreen.generation;
}

void ScreenDumpIfChanged() {
  if (ProcessScreenDump.path.empty() || ProcessScreenDump.dumpedGeneration == LocalScreen.generation) return;
  ScreenDumpNow();
}
