/*
 * Moves bytes between a descriptor pair and two string buffers held in LinkIo. Output gathers
 * until a threshold or a release sends it, and the sender may wait there; input is read in chunks
 * and handed out byte by byte through inHead. The input news count spares repeated reads of an
 * empty descriptor. Once hungUp is set, neither direction touches its descriptor again, though
 * input already buffered can still be taken.
 */
#include "platform/link_buffer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/link.h"

namespace {
constexpr size_t kFlushAt = 4096;  // send before the buffer grows past this
constexpr size_t kReadChunk = 512;

long NowSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec;
}
}  // namespace

void LinkNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void LinkFlushOut(LinkIo& io) {
  size_t done = 0;
  long lastProgress = NowSeconds();
  while (done < io.out.size() && !io.hungUp) {
    ssize_t n = write(io.outFd, io.out.data() + done, io.out.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      lastProgress = NowSeconds();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (NowSeconds() - lastProgress >= kLinkStallSeconds) {
        io.hungUp = true;
        break;
      }
      pollfd p{io.outFd, POLLOUT, 0};
      // Waking at least once a second lets the stall limit be checked even if room never comes.
      poll(&p, 1, 1000);
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) io.hungUp = true;
      continue;
    }
    io.hungUp = true;
  }
  // Reached after a hang-up too, so unsent bytes are dropped then.
  io.out.clear();
}

// May block: with 4095 bytes pending, one more triggers a full flush.
void LinkQueueOut(LinkIo& io, const char* data, size_t len) {
  if (io.hungUp) return;
  io.out.append(data, len);
  if (io.out.size() >= kFlushAt) LinkFlushOut(io);
}

void LinkFillIn(LinkIo& io) {
  if (io.inHead >= io.in.size()) {
    io.in.clear();
    io.inHead = 0;
  }
  // With 511 bytes unread another read may still add 512; with 512 it waits for the reader.
  if (io.hungUp || io.in.size() - io.inHead >= kReadChunk) return;
  if (io.inQuiet.Holds()) return;
  // Taken before the read: input arriving after it moves the count again.
  const uint32_t stamp = NewsCount();
  const bool watched = io.news != NewsKind::None;
  io.inQuiet.Note(stamp, false);
  char buf[kReadChunk];
  for (;;) {
    ssize_t n = read(io.inFd, buf, sizeof buf);
    if (n > 0) {
      io.in.append(buf, static_cast<size_t>(n));
      // A short read took all there was; a full one may have left more.
      io.inQuiet.Note(stamp, watched && static_cast<size_t>(n) < sizeof buf);
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      io.inQuiet.Note(stamp, watched);
      return;
    }
    io.hungUp = true;  // end of input, or the line is gone (EIO on a pty)
    return;
  }
}

void LinkWatchInput(LinkIo& io) {
  io.news = NewsWatch(io.inFd);
  io.inQuiet = NewsQuietRec{};
}

void LinkRelease(LinkIo& io) {
  LinkFlushOut(io);
  // Unwatching comes before news is cleared, since news tells whether there is a watch to end.
  if (io.news != NewsKind::None) NewsUnwatch(io.inFd);
  io.news = NewsKind::None;
  io.inQuiet = NewsQuietRec{};
}

bool LinkHasInput(LinkIo& io) {
  if (io.inHead < io.in.size()) return true;
  LinkFillIn(io);
  return io.inHead < io.in.size();
}

// A hung-up link counts as quiet because LinkFillIn no longer reads from it.
bool LinkInputQuiet(const LinkIo& io) {
  return io.inHead >= io.in.size() && (io.hungUp || io.inQuiet.Holds());
}

// Returns 0 for no input as well as for a real zero byte; LinkHasInput tells them apart.
uint8_t LinkTakeInput(LinkIo& io) {
  if (!LinkHasInput(io)) return 0;
  return static_cast<uint8_t>(io.in[io.inHead++]);
}
