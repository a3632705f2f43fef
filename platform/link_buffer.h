// Buffered, non-blocking output and input on one descriptor pair, shared by
// the link drivers.
#pragma once
#include <cstdint>
#include <string>

#include "platform/input_news.h"

struct LinkIo {
  int inFd = -1;
  int outFd = -1;
  bool hungUp = false;     // the peer is gone, or the link was dropped
  std::string out;         // written, not yet sent
  std::string in;          // received, not yet read
  size_t inHead = 0;
  // Input news for inFd (see input_news.h): a read that emptied the
  // descriptor needs no repeating until the count moves.
  NewsKind news = NewsKind::None;
  NewsQuietRec inQuiet;
};

// Sends what is buffered, waiting for the descriptor as long as the peer
// makes progress; marks the link hung up on an error or a long stall.
void LinkFlushOut(LinkIo& io);
void LinkQueueOut(LinkIo& io, const char* data, size_t len);
// Reads whatever is waiting without blocking; marks hang-up at end of input.
void LinkFillIn(LinkIo& io);
bool LinkHasInput(LinkIo& io);
// Nothing buffered, and the descriptor was found empty at the present news
// count: no input can be waiting.
bool LinkInputQuiet(const LinkIo& io);
uint8_t LinkTakeInput(LinkIo& io);
// Puts fd in non-blocking mode.
void LinkNonBlocking(int fd);
// Starts the input news of io.inFd.
void LinkWatchInput(LinkIo& io);
// Lets go of the link: what is buffered is sent, the news stops.
void LinkRelease(LinkIo& io);
