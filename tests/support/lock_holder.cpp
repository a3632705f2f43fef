#include "support/lock_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

bool LockHolder::Take(const std::string& path) {
  int ready[2], done[2];
  if (pipe(ready) != 0 || pipe(done) != 0) return false;
  pid = fork();
  if (pid == 0) {
    // Nothing of the test's stays open here (a caller's end would keep
    // the line up).
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != ready[1] && fd != done[0]) close(fd);
    const int fd = open(path.c_str(), O_RDWR);
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    const char ok = fd >= 0 && fcntl(fd, F_SETLK, &lk) == 0 ? 'y' : 'n';
    [[maybe_unused]] ssize_t w = write(ready[1], &ok, 1);
    char b;
    [[maybe_unused]] ssize_t r = read(done[0], &b, 1);  // returns when the test lets go
    _exit(0);
  }
  close(ready[1]);
  close(done[0]);
  release = done[1];
  char ok = 'n';
  const bool got = read(ready[0], &ok, 1) == 1 && ok == 'y';
  close(ready[0]);
  return got;
}

void LockHolder::Release() {
  if (pid < 0) return;
  close(release);
  waitpid(pid, nullptr, 0);
  pid = -1;
}
