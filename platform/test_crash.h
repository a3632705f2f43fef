// For tests only: the program dies on the spot, as a SIGKILL would leave it,
// at a named point of a change that must survive such a death. The point is
// named in the environment variable QUIP_TEST_CRASH_AT; without it nothing
// happens.
#pragma once

// Ends the process at once with exit code 9 (no exit handler, no buffers
// flushed, no files closed in order) when QUIP_TEST_CRASH_AT names point.
void CrashPointForTests(const char* point);
