#include "platform/link_io.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/link_progress.h"
#include "platform/wait.h"

namespace {

// A send writes what the peer takes once this much is pending, and waits for
// room once the larger amount is: a screen's worth goes out without a wait.
// Each send wakes the peer, which costs the sender far more than copying
// its bytes: a long display goes out in few of them.
constexpr size_t kFlushAt = 64 * 1024;
constexpr size_t kWaitAt = 128 * 1024;
constexpr size_t kReadChunk = 512;
// A flush that may yield hands control back to the kit this often while the
// peer has no room, and lets the kit add this much more before it waits again.
constexpr int64_t kYieldEveryMs = 1000;
constexpr size_t kYieldGrant = 2048;
// Past this much pending output the flush no longer yields (a caller who types
// but never reads cannot make the door hold ever more); signals still end it.
constexpr size_t kMostPending = 256 * 1024;
// The longest single sleep while output is held up.
constexpr int kWaitSliceMs = 250;

size_t Pending(const LinkIo& io) { return io.outBuf.size() - io.outHead; }

// What a poll that does not wait finds on fd (revents), or -1 when it fails.
int PollNow(int fd, short events) {
  pollfd p{fd, events, 0};
  int r;
  while ((r = poll(&p, 1, 0)) < 0 && errno == EINTR) {}
  return r < 0 ? -1 : p.revents;
}

// What a read or write returned, as 0 for "nothing now" (EAGAIN) or -1 for
// a descriptor that is gone; EINTR asks for another try (-2).
ssize_t Outcome(ssize_t n) {
  if (n >= 0) return n;
  if (errno == EINTR) return -2;
  return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
}

// One write of what the descriptor takes now: bytes written, 0 when it has
// no room, -1 when the peer is gone.
ssize_t WriteNow(const LinkFd& f, const char* data, size_t len) {
  for (;;) {
    ssize_t n;
    if (f.way == LinkFdWay::Socket) {
      n = send(f.fd, data, len, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else if (f.way == LinkFdWay::Own) {
      n = write(f.fd, data, len);
    } else {
      const int revents = PollNow(f.fd, POLLOUT);
      if (revents < 0 || (revents & (POLLERR | POLLNVAL))) return -1;
      if (!(revents & POLLOUT)) return (revents & POLLHUP) ? -1 : 0;
      // A pipe that polls writable takes PIPE_BUF bytes without blocking.
      n = write(f.fd, data, std::min<size_t>(len, PIPE_BUF));
    }
    if ((n = Outcome(n)) != -2) return n;
  }
}

// One read of what is waiting: bytes read, 0 when nothing is, -1 at the end
// of input or when the line is gone (EIO on a pty).
ssize_t ReadNow(const LinkFd& f, char* buf, size_t len) {
  for (;;) {
    ssize_t n;
    if (f.way == LinkFdWay::Socket) {
      n = recv(f.fd, buf, len, MSG_DONTWAIT);
    } else if (f.way == LinkFdWay::Own) {
      n = read(f.fd, buf, len);
    } else {
      const int revents = PollNow(f.fd, POLLIN);
      if (revents < 0 || (revents & POLLNVAL)) return -1;
      if (!(revents & (POLLIN | POLLHUP | POLLERR))) return 0;
      n = read(f.fd, buf, len);
    }
    if (n == 0) return -1;
    if ((n = Outcome(n)) != -2) return n;
  }
}

void Compact(LinkIo& io) {
  if (io.outHead >= io.outBuf.size()) {
    io.outBuf.clear();
    io.outHead = 0;
  } else if (io.outHead > 64 * 1024 && io.outHead * 2 > io.outBuf.size()) {
    io.outBuf.erase(0, io.outHead);
    io.outHead = 0;
  }
}

// Writes what the descriptor takes now; false when the peer is gone.
bool WriteWhatFits(LinkIo& io) {
  while (io.outHead < io.outBuf.size()) {
    const ssize_t n = WriteNow(io.out, io.outBuf.data() + io.outHead, Pending(io));
    if (n < 0) return false;
    if (n == 0) break;
    io.outHead += static_cast<size_t>(n);
    LinkProgressWrote(io.progress, static_cast<uint64_t>(n), LinkNowMs());
    // The caller may react to what it has now been sent.
    MarkOutputSent();
  }
  Compact(io);
  return true;
}

// Whether the input descriptor is worth watching: the kit has read all that
// was taken in before.
bool WatchInput(const LinkIo& io) { return io.in.fd >= 0 && io.inHead >= io.inBuf.size(); }

}  // namespace

int64_t LinkNowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

LinkFd LinkOpenFd(int fd, bool forWriting) {
  LinkFd f;
  f.fd = fd;
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return LinkFd{};
  if (S_ISSOCK(st.st_mode)) {
    f.way = LinkFdWay::Socket;
  } else if (isatty(fd)) {
    // The same terminal through an open file of the door's own: its flags are
    // nobody else's.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    FileDescriptor own(open(path, (forWriting ? O_WRONLY : O_RDONLY) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (own.IsOpen()) return LinkOwnFd(std::move(own));
    f.way = LinkFdWay::Polled;
  } else {
    f.way = LinkFdWay::Polled;
  }
  return f;
}

LinkFd LinkOwnFd(FileDescriptor opened) {
  LinkFd f;
  f.fd = opened.fd;
  f.way = LinkFdWay::Own;
  f.opened = std::move(opened);
  return f;
}

LinkFd LinkShareFd(const LinkFd& f) {
  LinkFd shared;
  shared.fd = f.fd;
  shared.way = f.way;
  return shared;
}

void LinkIoStart(LinkIo& io, LinkFd in, LinkFd out) {
  LinkProgressStop(io.progress);
  io = LinkIo{};
  io.in = std::move(in);
  io.out = std::move(out);
  io.blockAt = kWaitAt;
  io.writeAt = kFlushAt;
  LinkProgressStart(io.progress, LinkNowMs());
}

namespace {

// Once everything has gone, or the caller has, the buffer starts afresh and
// the stall watch with it.
void EndSendingIfDone(LinkIo& io) {
  if (Pending(io) == 0 || io.hungUp) {
    LinkDropOut(io);
    LinkProgressCaughtUp(io.progress);
  }
}

}  // namespace

void LinkFlushOut(LinkIo& io, bool mayYield) {
  const int64_t began = LinkNowMs();
  while (Pending(io) > 0 && !io.hungUp) {
    if (!WriteWhatFits(io)) {
      io.hungUp = true;
      break;
    }
    if (Pending(io) == 0) break;
    const int64_t now = LinkNowMs();
    if (io.giveUpAtMs != 0 && now >= io.giveUpAtMs) return;
    if (LinkProgressStalled(io.progress, io.out, now)) {
      io.hungUp = true;
      break;
    }
    const bool mayReturn = mayYield && Pending(io) < kMostPending;
    if (mayReturn && now - began >= kYieldEveryMs) {
      io.blockAt = Pending(io) + kYieldGrant;
      return;
    }
    // Wait for room, for the caller's keys, for the sysop's, for a signal.
    int timeout = kWaitSliceMs;
    if (io.giveUpAtMs != 0) timeout = static_cast<int>(std::clamp<int64_t>(io.giveUpAtMs - now, 0, timeout));
    pollfd fds[2];
    int n = 0;
    const bool watchIn = WatchInput(io);
    fds[n++] = pollfd{io.out.fd, static_cast<short>(POLLOUT | (watchIn && io.in.fd == io.out.fd ? POLLIN : 0)), 0};
    if (watchIn && io.in.fd != io.out.fd) fds[n++] = pollfd{io.in.fd, POLLIN, 0};
    // The sysop's keys only matter when the flush may hand back for them.
    const WaitResult woke = PlatformWaitOn(fds, n, timeout, mayReturn);
    if (woke.signal) PlatformTakeSignals();  // a termination signal ends the program here
    if (fds[0].revents & (POLLERR | POLLNVAL)) {
      io.hungUp = true;
      break;
    }
    const bool input = (n == 2 ? fds[1].revents : fds[0].revents) & (POLLIN | POLLHUP);
    if (watchIn && input) {
      // Input came: the last checks of the keys (this link's own among them)
      // are out of date.
      MarkMayHaveInput();
      const size_t before = io.inBuf.size() - io.inHead;
      LinkFillIn(io);
      if (mayReturn && io.inBuf.size() - io.inHead > before) return;
    }
    if (mayReturn && woke.keyboard) return;
  }
  EndSendingIfDone(io);
}

void LinkSendNow(LinkIo& io) {
  if (Pending(io) == 0 || io.hungUp) return;
  if (!WriteWhatFits(io)) io.hungUp = true;
  EndSendingIfDone(io);
}

void LinkQueueOut(LinkIo& io, const char* data, size_t len) {
  if (io.hungUp) return;
  io.outBuf.append(data, len);
  const size_t pending = Pending(io);
  if (pending >= io.blockAt) {
    LinkFlushOut(io, true);
  } else if (pending >= io.writeAt) {
    if (!WriteWhatFits(io)) {
      io.hungUp = true;
      LinkDropOut(io);
      return;
    }
    // A peer without room is asked again only when a block more is waiting.
    io.writeAt = Pending(io) + kFlushAt;
  }
}

bool LinkOutPending(const LinkIo& io) { return Pending(io) > 0; }

void LinkDropOut(LinkIo& io) {
  io.outBuf.clear();
  io.outHead = 0;
  io.blockAt = kWaitAt;
  io.writeAt = kFlushAt;
}

void LinkFillIn(LinkIo& io) {
  if (io.inHead >= io.inBuf.size()) {
    io.inBuf.clear();
    io.inHead = 0;
  }
  if (io.hungUp || io.in.fd < 0 || io.inBuf.size() - io.inHead >= kReadChunk) return;
  if (io.inputEmpty.StillTrue()) return;
  // Taken before the read: input arriving after it is seen at the next check.
  const uint64_t epoch = InputEpochNow();
  char buf[kReadChunk];
  const ssize_t n = ReadNow(io.in, buf, sizeof buf);
  if (n < 0) {
    io.hungUp = true;  // end of input, or the line is gone
    io.inputEmpty.Note(epoch, false);
    return;
  }
  io.inBuf.append(buf, static_cast<size_t>(n));
  // A short read took all there was; a full one may have left more.
  io.inputEmpty.Note(epoch, static_cast<size_t>(n) < sizeof buf);
}

bool LinkInputRoom(const LinkIo& io) { return io.inBuf.size() - io.inHead < kReadChunk; }

bool LinkHasInput(LinkIo& io) {
  if (io.inHead < io.inBuf.size()) return true;
  LinkFillIn(io);
  return io.inHead < io.inBuf.size();
}

bool LinkInputStillEmpty(const LinkIo& io) {
  return io.inHead >= io.inBuf.size() && (io.hungUp || io.inputEmpty.StillTrue());
}

uint8_t LinkTakeInput(LinkIo& io) {
  if (!LinkHasInput(io)) return 0;
  return static_cast<uint8_t>(io.inBuf[io.inHead++]);
}

pollfd LinkWatch(LinkIo& io, bool heldInput) {
  io.watchedFd = -1;
  if (io.hungUp || io.in.fd < 0) return pollfd{-1, 0, 0};
  // With input and output on separate descriptors the input is what a wait
  // watches; pending output waits for room before the wait (LinkFlushOut).
  const bool out = Pending(io) > 0 && io.in.fd == io.out.fd;
  // The kit has input in hand and takes it at its own pace: the wait is for
  // the clock (or room for output), and an idle one proves nothing of the
  // input. The carrier is checked after the wait as after any other.
  if (heldInput || !WatchInput(io)) return out ? pollfd{io.out.fd, POLLOUT, 0} : pollfd{-1, 0, 0};
  io.watchedFd = io.in.fd;
  io.watchedEpoch = InputEpochNow();
  return pollfd{io.in.fd, static_cast<short>(POLLIN | (out ? POLLOUT : 0)), 0};
}

void LinkAfterIdleWait(LinkIo& io) {
  // A poll reports the peer's end of the connection as input (end of file)
  // or as a hang-up, so an idle one saw neither.
  if (io.watchedFd < 0 || io.watchedFd != io.in.fd || io.hungUp || io.watchedEpoch != InputEpochNow()) return;
  io.inputEmpty.Note(io.watchedEpoch, true);
  io.peerThere.Note(io.watchedEpoch, true);
}

void LinkIoRelease(LinkIo& io) {
  LinkFlushOut(io, false);
  LinkDropOut(io);
  LinkProgressStop(io.progress);
  // What the door opened closes here; what the host lent stays open. The
  // input goes first: on one descriptor it is the output's, shared.
  io.in = LinkFd{};
  io.out = LinkFd{};
}

LentFd LinkNoteLent(int fd, bool withTerminal) {
  LentFd lent;
  if (fd < 0) return lent;
  lent.fd = fd;
  lent.flags = fcntl(fd, F_GETFL);
  if (fcntl(fd, F_GETOWN_EX, &lent.owner) != 0) lent.owner = f_owner_ex{};
  lent.signal = fcntl(fd, F_GETSIG);
  lent.terminal = withTerminal && tcgetattr(fd, &lent.mode) == 0;
  return lent;
}

void LinkGiveBack(const LentFd& lent) {
  if (lent.fd < 0) return;
  // Only what differs is set again (async-signal-safe calls only).
  if (lent.flags != -1 && fcntl(lent.fd, F_GETFL) != lent.flags) fcntl(lent.fd, F_SETFL, lent.flags);
  f_owner_ex owner{};
  if (fcntl(lent.fd, F_GETOWN_EX, &owner) == 0 && (owner.type != lent.owner.type || owner.pid != lent.owner.pid))
    fcntl(lent.fd, F_SETOWN_EX, &lent.owner);
  if (lent.signal != -1 && fcntl(lent.fd, F_GETSIG) != lent.signal) fcntl(lent.fd, F_SETSIG, lent.signal);
  if (lent.terminal) tcsetattr(lent.fd, TCSANOW, &lent.mode);
}

void LinkRegisterStarted(LinkHandle& link) {
  for (LinkHandle*& slot : ProcessStartedLinks.links)
    if (slot == nullptr || slot == &link) {
      slot = &link;
      return;
    }
}

void LinkUnregisterStarted(LinkHandle& link) {
  for (LinkHandle*& slot : ProcessStartedLinks.links)
    if (slot == &link) slot = nullptr;
}

void LinkHandBackAll() {
  for (LinkHandle* link : ProcessStartedLinks.links)
    if (link != nullptr)
      for (const LentFd& lent : link->lent) LinkGiveBack(lent);
}
