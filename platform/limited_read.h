// Reading a whole file that someone else may have put in place: only a
// regular file, never waited on, and never more than the caller expects.
#pragma once
#include <cstddef>
#include <string>

// Reads the regular file at a native path whole, opened as OpenRegularFile
// opens it (a link at the name followed only with followLink). 0 with its
// bytes; EFBIG when it holds more than limit bytes (no more than limit + 1
// are read); otherwise the errno, why then saying what stands at the name
// ("it is a FIFO, not a regular file") or the system's text.
int ReadLimitedFile(const std::string& path, size_t limit, bool followLink, std::string& bytes, std::string& why);
