#include "platform/link_progress.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/link_unix_peer.h"

namespace {

// The queue is asked at most this often while output is held up.
constexpr int64_t kCheckEveryMs = 250;

int64_t StallLimitMs() {
  // For tests only: a shorter limit, so that a slow reader need not read for
  // minutes to show that it is not taken as gone.
  if (const char* text = std::getenv("QUIP_TEST_STALL_SECONDS")) {
    const long v = std::strtol(text, nullptr, 10);
    if (v > 0 && v <= 3600) return v * 1000;
  }
  return int64_t{kLinkStallSeconds} * 1000;
}

// A TCP peer whose window is closed takes nothing that the sender can see
// until it has read a whole segment's worth; its kernel still answers the
// sender's window probes. A peer that answers everything it was sent (no
// probe, no retransmission outstanding) is there and counts as taking.
bool TcpPeerAnswers(int fd) {
  tcp_info info{};
  socklen_t len = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return false;
  return info.tcpi_probes == 0 && info.tcpi_retransmits == 0;
}

}  // namespace

void LinkProgressStart(LinkProgress& p, int64_t nowMs) {
  LinkProgressStop(p);
  p = LinkProgress{};
  p.sinceMs = nowMs;
  p.stallMs = StallLimitMs();
}

void LinkProgressStop(LinkProgress& p) {
  p.diag.Close();
  p.peerInode = 0;
}

void LinkProgressWrote(LinkProgress& p, uint64_t bytes, int64_t nowMs) {
  p.written += bytes;
  p.sinceMs = nowMs;
}

void LinkProgressCaughtUp(LinkProgress& p) { p.waiting = false; }

bool LinkProgressStalled(LinkProgress& p, const LinkFd& out, int64_t nowMs) {
  if (!p.waiting) {
    p.waiting = true;
    p.sinceMs = nowMs;
    p.takenKnown = false;
  }
  if (nowMs - p.checkedMs >= kCheckEveryMs) {
    p.checkedMs = nowMs;
    int64_t queued = 0;
    if (LinkPeerQueued(p, out.fd, queued)) {
      const int64_t taken = static_cast<int64_t>(p.written) - queued;
      if (p.takenKnown && taken > p.taken) p.sinceMs = nowMs;
      p.taken = taken;
      p.takenKnown = true;
    }
    if (out.way == LinkFdWay::Socket && TcpPeerAnswers(out.fd)) p.sinceMs = nowMs;
  }
  return nowMs - p.sinceMs >= p.stallMs;
}

bool LinkPeerQueued(LinkProgress& p, int fd, int64_t& queued) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  int n = 0;
  if (S_ISSOCK(st.st_mode)) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0 && addr.ss_family == AF_UNIX &&
        UnixPeerUnread(fd, p.diag, p.peerInode, queued))
      return true;
    // Elsewhere (TCP): what the peer has not acknowledged yet.
    if (ioctl(fd, SIOCOUTQ, &n) != 0) return false;
  } else if (S_ISFIFO(st.st_mode)) {
    if (ioctl(fd, FIONREAD, &n) != 0) return false;
  } else if (S_ISCHR(st.st_mode) && isatty(fd)) {
    if (ioctl(fd, TIOCOUTQ, &n) != 0) return false;
  } else {
    return false;
  }
  queued = n;
  return true;
}
