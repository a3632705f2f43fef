// The caller on the program's own standard input and output, for hosts that
// redirect a door's standard streams to the caller. Both are the host's open
// files: their flags go back as they were found. A terminal there (an SSH
// session, a host's pseudo-terminal) is put in raw mode, as the door uses a
// serial line: keys arrive one by one as they were typed, nothing is echoed
// or mapped, and no key raises a signal. Its settings go back with the flags,
// on every way out the link's hand-back covers.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/link.h"
#include "platform/link_io.h"

namespace {

// Raw bytes both ways on a terminal the program was given; the speed and
// the line's other settings stay the host's.
void MakeRaw(const LentFd& lent) {
  if (!lent.terminal) return;
  termios t = lent.mode;
  cfmakeraw(&t);
  t.c_cflag |= CREAD;
  // With VMIN 1 a non-blocking read with nothing waiting fails with EAGAIN;
  // a read of 0 bytes then only means the terminal has hung up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(lent.fd, TCSANOW, &t);
}

bool Init(LinkHandle& link, uint16_t) {
  // Both are noted before either is changed: on one terminal the second
  // would otherwise take the raw mode for the host's.
  link.lent[0] = LinkNoteLent(STDIN_FILENO, true);
  link.lent[1] = LinkNoteLent(STDOUT_FILENO, true);
  for (const LentFd& lent : link.lent) MakeRaw(lent);
  LinkIoStart(link.io, LinkOpenFd(STDIN_FILENO, false), LinkOpenFd(STDOUT_FILENO, true));
  LinkRegisterStarted(link);
  return true;
}

void Deinit(LinkHandle& link) {
  LinkIoRelease(link.io);
  for (const LentFd& lent : link.lent) LinkGiveBack(lent);
  LinkUnregisterStarted(link);
}

bool Carrier(LinkHandle& link) {
  LinkIo& io = link.io;
  if (io.hungUp) return false;
  if (io.peerThere.StillTrue()) return true;
  const uint64_t epoch = InputEpochNow();
  pollfd p{io.out.fd, 0, 0};
  if (io.out.fd < 0 || (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))) io.hungUp = true;
  io.peerThere.Note(epoch, !io.hungUp);
  return !io.hungUp;
}

bool CharReady(LinkHandle& link) { return LinkHasInput(link.io); }
uint8_t ReadChar(LinkHandle& link) { return LinkTakeInput(link.io); }
void Send(LinkHandle& link, const char* data, size_t len) { LinkQueueOut(link.io, data, len); }
void Flush(LinkHandle& link) { LinkFlushOut(link.io, true); }
void SendNow(LinkHandle& link) { LinkSendNow(link.io); }
bool OutputEmpty(LinkHandle& link) { return !LinkOutPending(link.io); }
void Purge(LinkHandle& link) { LinkDropOut(link.io); }
void SetBreak(LinkHandle&, bool) {}
void SetDtr(LinkHandle& link, bool raise) {
  if (raise) return;
  LinkIoRelease(link.io);
  // Standard output is given back before /dev/null takes its number: its
  // terminal's settings and flags are the host's.
  LinkGiveBack(link.lent[1]);
  link.lent[1] = LentFd{};
  // The hang-up: the door lets go of the host's standard output, so that a
  // peer reading it sees the end. /dev/null takes the number rather than
  // leaving it free, where the next file the door opens would land and get
  // what is meant for standard output (the host's flags at the end among it).
  // Without /dev/null the close alone still hangs up.
  FileDescriptor nul(open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (!nul.IsOpen() || dup2(nul.fd, STDOUT_FILENO) < 0) close(STDOUT_FILENO);
  link.io.hungUp = true;
}
bool InputStillEmpty(LinkHandle& link) { return LinkInputStillEmpty(link.io); }
pollfd Watch(LinkHandle& link) { return LinkWatch(link.io); }

const LinkDriver kStdioDriver = {Init,  Deinit,   Carrier, CharReady, ReadChar,        Send,    Flush,  OutputEmpty,
                                 Purge, SetBreak, SetDtr,  Watch,     InputStillEmpty, nullptr, SendNow};

}  // namespace

LinkHandle StdioLink() {
  LinkHandle link;
  link.driver = &kStdioDriver;
  return link;
}
