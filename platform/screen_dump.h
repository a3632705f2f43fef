// --screen-dump FILE: the local console grid saved as the 4000 bytes of PC text
// video memory (row-major, character then attribute per cell), replaced
// atomically whenever the program waits and the grid has changed, and once
// more at the end.
#pragma once
#include <cstdint>
#include <string>

void ScreenDumpSetPath(const std::string& path);  // empty: no dumps
void ScreenDumpIfChanged();
void ScreenDumpNow();

// Where the grid is dumped (empty: nowhere) and the console generation the
// file shows.
struct ScreenDump {
  std::string path;
  uint64_t dumpedGeneration = ~0ULL;
};
// The process's own (platform/this_process.cpp).
extern ScreenDump& ProcessScreenDump;
