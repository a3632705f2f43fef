/*
 * Collects the process's open descriptor numbers by walking /proc/self/fd; the set is empty when
 * that directory cannot be opened.
 */
#include "open_descriptors.h"

#include <dirent.h>

#include <cstdlib>

std::set<int> OpenDescriptors() {
  std::set<int> fds;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return fds;
  const int listing = dirfd(d);
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    if (fd != listing) fds.insert(fd);
  }
  closedir(d);
  return fds;
}
