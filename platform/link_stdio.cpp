// The caller on the program's own standard input and output, for hosts that
// redirect a door's standard streams to the caller.
#include <poll.h>
#include <unistd.h>

#include "platform/link.h"
#include "platform/link_buffer.h"

namespace {

LinkIo io;

bool Init(uint16_t) {
  io = LinkIo{};
  io.inFd = STDIN_FILENO;
  io.outFd = STDOUT_FILENO;
  LinkNonBlocking(STDIN_FILENO);
  LinkNonBlocking(STDOUT_FILENO);
  LinkWatchInput(io);
  return true;
}

void Deinit() { LinkRelease(io); }

bool Carrier() {
  if (io.hungUp) return false;
  pollfd p{STDOUT_FILENO, 0, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) io.hungUp = true;
  return !io.hungUp;
}

bool CharReady() { return LinkHasInput(io); }
uint8_t ReadChar() { return LinkTakeInput(io); }
void Send(const char* data, size_t len) { LinkQueueOut(io, data, len); }
void Flush() { LinkFlushOut(io); }
bool OutputEmpty() { return io.out.empty(); }
void Purge() { io.out.clear(); }
void SetBreak(bool) {}
void SetDtr(bool raise) {
  if (raise) return;
  LinkFlushOut(io);
  close(STDOUT_FILENO);
  io.hungUp = true;
}
bool QuietUntilNews() { return LinkInputQuiet(io); }

int PollFd() { return io.hungUp ? -1 : STDIN_FILENO; }

const LinkDriver kStdioDriver = {Init, Deinit, Carrier, CharReady, ReadChar, Send, Flush,
                                 OutputEmpty, Purge, SetBreak, SetDtr, PollFd, QuietUntilNews};

}  // namespace

const LinkDriver* StdioLink() { return &kStdioDriver; }
