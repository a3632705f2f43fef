// Another process holding the exclusive lock on a file, for tests of what
// waits for it.
#pragma once
#include <sys/types.h>

#include <string>

// Holds the lock until Release (or its end).
struct LockHolder {
  pid_t pid = -1;
  int release = -1;

  // False when the lock could not be taken.
  bool Take(const std::string& path);
  void Release();
  ~LockHolder() { Release(); }
};
