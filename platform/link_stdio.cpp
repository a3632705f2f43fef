// The caller on the program's own standard input and output, for hosts that
// redirect a door's standard streams to the caller. Both are the host's open
// files: their flags go back as they were found.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/link.h"
#include "platform/link_io.h"

namespace {

bool Init(LinkRec& link, uint16_t) {
  link.lent[0] = LinkNoteLent(STDIN_FILENO, false);
  link.lent[1] = LinkNoteLent(STDOUT_FILENO, false);
  LinkIoStart(link.io, LinkOpenFd(STDIN_FILENO, false), LinkOpenFd(STDOUT_FILENO, true));
  LinkRegisterStarted(link);
  return true;
}

void Deinit(LinkRec& link) {
  LinkIoRelease(link.io);
  for (const LentFdRec& lent : link.lent) LinkGiveBack(lent);
  LinkUnregisterStarted(link);
}

bool Carrier(LinkRec& link) {
  LinkIo& io = link.io;
  if (io.hungUp) return false;
  if (io.peerThere.StillTrue()) return true;
  const uint64_t epoch = InputEpochNow();
  pollfd p{io.out.fd, 0, 0};
  if (io.out.fd < 0 || (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))) io.hungUp = true;
  io.peerThere.Note(epoch, !io.hungUp);
  return !io.hungUp;
}

bool CharReady(LinkRec& link) { return LinkHasInput(link.io); }
uint8_t ReadChar(LinkRec& link) { return LinkTakeInput(link.io); }
void Send(LinkRec& link, const char* data, size_t len) { LinkQueueOut(link.io, data, len); }
void Flush(LinkRec& link) { LinkFlushOut(link.io, true); }
bool OutputEmpty(LinkRec& link) { return !LinkOutPending(link.io); }
void Purge(LinkRec& link) { LinkDropOut(link.io); }
void SetBreak(LinkRec&, bool) {}
void SetDtr(LinkRec& link, bool raise) {
  if (raise) return;
  LinkIoRelease(link.io);
  // The hang-up: the door lets go of the host's standard output, so that a
  // peer reading it sees the end. /dev/null takes the number rather than
  // leaving it free, where the next file the door opens would land and get
  // what is meant for standard output (the host's flags at the end among it).
  // Without /dev/null the close alone still hangs up.
  FileDescriptor nul(open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (!nul.IsOpen() || dup2(nul.fd, STDOUT_FILENO) < 0) close(STDOUT_FILENO);
  link.io.hungUp = true;
}
bool InputStillEmpty(LinkRec& link) { return LinkInputStillEmpty(link.io); }
pollfd Watch(LinkRec& link) { return LinkWatch(link.io); }

const LinkDriver kStdioDriver = {Init,    Deinit, Carrier,  CharReady, ReadChar, Send,          Flush,
                                 OutputEmpty, Purge, SetBreak, SetDtr,    Watch,    InputStillEmpty, nullptr};

}  // namespace

LinkRec StdioLink() {
  LinkRec link;
  link.driver = &kStdioDriver;
  return link;
}
