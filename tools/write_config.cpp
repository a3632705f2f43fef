// Writes QUIPWALL.CFG with the setup program's defaults, for demo nodes and
// tests: write_config [FILE]  (default ./QUIPWALL.CFG)
#include <cstdio>

#include "common/quip_config.h"

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : kConfigFileName;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::perror(path);
    return 1;
  }
  const std::string bytes = FormatDoorConfig(DefaultDoorConfig());
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok) {
    std::perror(path);
    return 1;
  }
  return 0;
}
