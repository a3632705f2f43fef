// Buffered output and input on a link's descriptors, shared by the drivers:
// nothing here blocks, and no flag of a descriptor is changed.
#pragma once
#include <cstdint>

#include "platform/link.h"

// How the door can read and write the host's fd without blocking and without
// touching the open file's flags: fd itself, borrowed, or for a terminal the
// same terminal opened again, owned.
LinkFd LinkOpenFd(int fd, bool forWriting);
// A descriptor the door opened, non-blocking, owned by the record.
LinkFd LinkOwnFd(FileDescriptor opened);
// The same descriptor borrowed, for input and output on one descriptor:
// f's record keeps it and closes it if it owns it.
LinkFd LinkShareFd(const LinkFd& f);

// Starts the record's buffers and progress watch on the given descriptors.
void LinkIoStart(LinkIo& io, LinkFd in, LinkFd out);
// Sends what is buffered. While the peer has no room it waits, watching the
// caller's input, the sysop's keyboard and the signal pipe (a termination
// signal is taken there). With mayYield it returns early, the rest still
// buffered, when the caller or the sysop typed something or a second has
// passed, so that the kit's checks run; without, it returns only when all is
// sent. Either way it stops at the record's give-up time, and marks the link
// hung up on an error or when the peer takes nothing for the stall limit.
void LinkFlushOut(LinkIo& io, bool mayYield);
// Writes what the peer takes now of the pending output, without waiting.
void LinkSendNow(LinkIo& io);
void LinkQueueOut(LinkIo& io, const char* data, size_t len);
bool LinkOutPending(const LinkIo& io);
void LinkDropOut(LinkIo& io);
// Reads whatever is waiting without blocking; marks hang-up at end of input.
void LinkFillIn(LinkIo& io);
bool LinkHasInput(LinkIo& io);
// The input buffer can take another read.
bool LinkInputRoom(const LinkIo& io);
// Nothing buffered, and the descriptor was found empty at the present input
// epoch: no input can be waiting.
bool LinkInputStillEmpty(const LinkIo& io);
uint8_t LinkTakeInput(LinkIo& io);
// Input and (while output waits) room for output on one descriptor. Input is
// watched only once the kit has read all that was taken in (nor `heldInput`,
// the driver's own unread bytes, waits): until then more of it coming must
// not end the kit's waits, or a caller sending faster than the kit reads
// would keep the door awake.
pollfd LinkWatch(LinkIo& io, bool heldInput = false);
// The wait on LinkWatch's descriptor found nothing: no input was waiting and
// the peer had not gone at the input epoch the wait was given it, if that is
// still the epoch (for links whose carrier is the connection itself).
void LinkAfterIdleWait(LinkIo& io);
// Lets go of the link: what is buffered is sent (bounded by the give-up time
// and the stall limit), descriptors the door opened are closed.
void LinkIoRelease(LinkIo& io);

// The host's descriptor as it is now (with its terminal settings when the
// driver changes them), and back as it was.
LentFd LinkNoteLent(int fd, bool withTerminal);
void LinkGiveBack(const LentFd& lent);
// The links whose descriptors a fatal signal puts back.
void LinkRegisterStarted(LinkHandle& link);
void LinkUnregisterStarted(LinkHandle& link);

// The links started now, whose descriptors a fatal signal puts back.
struct StartedLinks {
  LinkHandle* links[4] = {};
};
// The process's own (platform/this_process.cpp).
extern StartedLinks& ProcessStartedLinks;
