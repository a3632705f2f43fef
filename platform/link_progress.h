// Whether a peer that has no room for more output is still taking what it
// was sent: bytes the kernel took from the door, less what still waits for
// the peer. A successful write is progress too. The measure sees the peer take
// single bytes however the kernel frees its buffers (a Unix socket frees a
// sender's space only when a whole buffer has been read).
#pragma once
#include <cstdint>

#include "platform/link.h"

void LinkProgressStart(LinkProgress& p, int64_t nowMs);
void LinkProgressStop(LinkProgress& p);
void LinkProgressWrote(LinkProgress& p, uint64_t bytes, int64_t nowMs);
// All output went out: nothing is held up.
void LinkProgressCaughtUp(LinkProgress& p);
// Output is held up: true once the peer has taken nothing for the stall limit.
bool LinkProgressStalled(LinkProgress& p, const LinkFd& out, int64_t nowMs);

// Bytes written to fd that the peer has not taken yet: a Unix socket's peer's
// unread input, a TCP socket's unacknowledged output, a pipe's content, a
// terminal's output queue. False when fd gives no such figure.
bool LinkPeerQueued(LinkProgress& p, int fd, int64_t& queued);
