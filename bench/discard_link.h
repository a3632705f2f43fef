// The kit set up in one process for benchmarks: a remote caller on a link
// that counts what it is given and throws it away (or on a real socket), the
// real clock, no keys, and a scratch directory as the door's home, where
// display files are looked for.
#pragma once
#include <cstddef>
#include <string>

#include "kit/output/screen_writer.h"

struct LinkCounts {
  size_t bytes = 0;   // bytes handed to the link
  size_t sends = 0;   // calls of the link's send
  bool keep = false;  // also keep the bytes (for the wire figures)
  std::string kept;
};
extern LinkCounts Sent;

// Starts a fresh session for a caller with the given emulation on the
// discarding link.
void BenchSessionStart(EmulationKind emulation);

// The same, on the platform's socket link over fd (a connected stream socket
// whose other end someone drains).
void BenchSessionStartSocket(EmulationKind emulation, int fd);

// The scratch directory, with a trailing slash.
const std::string& BenchScratchDir();
