// The unread input of a Unix stream socket's peer, in bytes, asked of the
// kernel's socket diagnostics (NETLINK_SOCK_DIAG): unlike the sender's own
// queue it shrinks with every byte the peer reads.
#pragma once
#include <cstdint>

#include "platform/file_descriptor.h"

// diag (the netlink socket, opened at the first call) and peerInode (0 at
// first) are kept by the caller between calls; false when the kernel cannot
// tell.
bool UnixPeerUnread(int fd, FileDescriptor& diag, unsigned& peerInode, int64_t& bytes);
