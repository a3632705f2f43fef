/*
 * Looks the variable up afresh at each call; only an exact, case-sensitive match ends the process.
 */
#include "platform/test_crash.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

void CrashPointForTests(const char* point) {
  const char* wanted = std::getenv("QUIP_TEST_CRASH_AT");
  if (wanted && std::strcmp(wanted, point) == 0) _exit(9);
}
