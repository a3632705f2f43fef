#include "platform/screen_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/console.h"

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
  std::string image = ScreenImage();
  std::string tmp = dumpPath + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  bool ok = write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size());
  ok = (close(fd) == 0) && ok;
  if (ok && rename(tmp.c_str(), dumpPath.c_str()) == 0) {
    dumpedGeneration = LocalScreen.generation;
  } else {
    unlink(tmp.c_str());
  }
}

void ScreenDumpIfChanged() {
  if (dumpPath.empty() || dumpedGeneration == LocalScreen.generation) return;
  ScreenDumpNow();
}
