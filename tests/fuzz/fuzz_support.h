// The kit set up for fuzzing in one process: a remote caller on a link that
// takes everything and never hangs up, the manual clock, keys that come
// whenever the program waits for one, and every end of the session caught so
// that the next input starts afresh.
#pragma once
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <string>

// Starts or restarts the session; call at the start of every input.
void FuzzSessionStart();

// Where an end of the program (a Halt) returns to: use as
//   if (setjmp(FuzzEnd) == 0) { ...work... }
extern std::jmp_buf FuzzEnd;

// What the caller received since the last call (bounded).
std::string FuzzTakeSent();

// Input bytes made safe to use as file names: no directory separators, so a
// display or include code can only name files in the scratch directory.
std::string FuzzNoPaths(const uint8_t* data, size_t size);
