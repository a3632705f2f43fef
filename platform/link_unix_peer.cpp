#include "platform/link_unix_peer.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A peer of 0 means none was reported; haveQueue tells an empty queue from a missing figure.
struct DiagAnswer {
  unsigned peer = 0;
  bool haveQueue = false;
  int64_t unread = 0;
};

// The netlink walking macros cast in C style and set an int length beside an
// unsigned one; these take the same steps with the types spelled out. Each
// Fits check comes first, so a step never takes `left` past what it holds.
bool MessageFits(const nlmsghdr* h, int left) {
  // The sizes are compared as int, so a negative `left` fails instead of passing as a huge
  // unsigned number.
  return left >= static_cast<int>(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr) &&
         h->nlmsg_len <= static_cast<unsigned>(left);
}

nlmsghdr* NextMessage(nlmsghdr* h, int& left) {
  // Steps are rounded up to 4 bytes: a length of 45 moves 48.
  const auto step = NLMSG_ALIGN(h->nlmsg_len);
  left -= static_cast<int>(step);
  return reinterpret_cast<nlmsghdr*>(reinterpret_cast<char*>(h) + step);
}

void* MessageData(nlmsghdr* h) { return reinterpret_cast<char*>(h) + NLMSG_ALIGN(sizeof(nlmsghdr)); }

bool AttributeFits(const rtattr* a, int left) {
  return left >= static_cast<int>(sizeof(rtattr)) && a->rta_len >= sizeof(rtattr) &&
         a->rta_len <= static_cast<unsigned>(left);
}

rtattr* NextAttribute(rtattr* a, int& left) {
  const auto step = RTA_ALIGN(a->rta_len);
  left -= static_cast<int>(step);
  return reinterpret_cast<rtattr*>(reinterpret_cast<char*>(a) + step);
}

// One socket by inode number: its peer and its receive queue.
bool AskInode(int diagFd, unsigned inode, DiagAnswer& answer) {
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } msg{};
  msg.header.nlmsg_len = sizeof msg;
  msg.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  msg.header.nlmsg_flags = NLM_F_REQUEST;
  msg.request.sdiag_family = AF_UNIX;
  msg.request.udiag_states = ~0U;
  msg.request.udiag_ino = inode;
  msg.request.udiag_show = UDIAG_SHOW_PEER | UDIAG_SHOW_RQLEN;
  msg.request.udiag_cookie[0] = msg.request.udiag_cookie[1] = ~0U;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(diagFd, &msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) return false;
  alignas(nlmsghdr) char buf[1024];
  ssize_t n;
  while ((n = recv(diagFd, buf, sizeof buf, 0)) < 0 && errno == EINTR) {}
  if (n <= 0) return false;
  int left = static_cast<int>(n);
  for (auto* h = reinterpret_cast<nlmsghdr*>(buf); MessageFits(h, left); h = NextMessage(h, left)) {
    if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return false;
    auto* m = static_cast<unix_diag_msg*>(MessageData(h));
    int attrLen = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof *m));
    for (auto* a = reinterpret_cast<rtattr*>(m + 1); AttributeFits(a, attrLen); a = NextAttribute(a, attrLen)) {
      if (a->rta_type == UNIX_DIAG_PEER) answer.peer = *static_cast<uint32_t*>(RTA_DATA(a));
      if (a->rta_type == UNIX_DIAG_RQLEN) {
        answer.unread = static_cast<unix_diag_rqlen*>(RTA_DATA(a))->udiag_rqueue;
        answer.haveQueue = true;
      }
    }
    return true;
  }
  return false;
}

}  // namespace

bool UnixPeerUnread(int fd, FileDescriptor& diag, unsigned& peerInode, int64_t& bytes) {
  if (!diag.IsOpen()) diag = FileDescriptor(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!diag.IsOpen()) return false;
  const int diagFd = diag.fd;
  if (peerInode == 0) {
    struct stat st {};
    DiagAnswer own;
    if (fstat(fd, &st) != 0 || !AskInode(diagFd, static_cast<unsigned>(st.st_ino), own) || own.peer == 0) return false;
    peerInode = own.peer;
  }
  DiagAnswer peer;
  if (!AskInode(diagFd, peerInode, peer) || !peer.haveQueue) return false;
  bytes = peer.unread;
  return true;
}
