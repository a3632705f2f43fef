// echo_anchor: the bare echo program key_latency sets the door's answers
// beside. It reads the caller's bytes from descriptor 3, as a door started by
// a host does, and writes each one straight back, until the caller hangs up.
#include <unistd.h>
#include <cerrno>

int main() {
  char c;
  for (;;) {
    const ssize_t n = read(3, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    while (write(3, &c, 1) < 0)
      if (errno != EINTR) return 1;
  }
}
