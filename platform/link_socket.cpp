// A stream socket inherited from the host, raw or with telnet framing. The
// socket's open file is the host's: it is only ever read and written with
// MSG_DONTWAIT, and its flags, owner and signal go back as they were found.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "platform/host_options.h"
#include "platform/link.h"
#include "platform/link_io.h"
#include "platform/telnet_options.h"

namespace {

void Cook(LinkHandle& link) {
  TelnetDecoder& t = link.telnetIn;
  LinkIo& io = link.io;
  while (t.head >= t.cooked.size() && LinkHasInput(io)) {
    if (t.head > 0) {
      t.cooked.clear();
      t.head = 0;
    }
    while (io.inHead < io.inBuf.size()) {
      const uint8_t b = static_cast<uint8_t>(io.inBuf[io.inHead++]);
      switch (t.state) {
        case TelnetState::Data:
        case TelnetState::AfterCr:
          if (b == 0xFF) {
            t.state = TelnetState::Iac;
          } else if (t.state == TelnetState::AfterCr && (b == 0x00 || b == 0x0A)) {
            t.state = TelnetState::Data;
          } else {
            t.cooked += static_cast<char>(b);
            t.state = b == 0x0D ? TelnetState::AfterCr : TelnetState::Data;
          }
          break;
        case TelnetState::Iac:
          if (b == 0xFF) {
            t.cooked += '\xFF';
            t.state = TelnetState::Data;
          } else if (b >= 0xFB && b <= 0xFE) {  // WILL, WONT, DO, DONT: one option byte follows
            t.verb = b;
            t.state = TelnetState::Option;
          } else if (b == 0xFA) {  // subnegotiation, up to IAC SE
            t.state = TelnetState::Sub;
          } else {
            t.state = TelnetState::Data;
          }
          break;
        case TelnetState::Option: {
          const std::string answer = TelnetAnswer(t.options, t.verb, b);
          LinkQueueOut(io, answer.data(), answer.size());
          t.state = TelnetState::Data;
          break;
        }
        case TelnetState::Sub:
          if (b == 0xFF) t.state = TelnetState::SubIac;
          break;
        case TelnetState::SubIac: t.state = b == 0xF0 ? TelnetState::Data : TelnetState::Sub; break;
      }
    }
  }
}

bool Init(LinkHandle& link, uint16_t) {
  link.telnetIn = TelnetDecoder{};
  const int fd = link.givenFd;
  if (fd < 0) return false;
  int type = 0;
  socklen_t len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) return false;
  link.lent[0] = LinkNoteLent(fd, false);
  LinkFd out = LinkOpenFd(fd, true);
  LinkFd in = LinkShareFd(out);
  LinkIoStart(link.io, std::move(in), std::move(out));
  LinkRegisterStarted(link);
  if (link.telnet) {
    // With no host in front the door asks the client for character mode
    // and no local echo; a host that negotiated has done so already.
    link.telnetIn.options = TelnetAskClient() ? TelnetOptions{} : TelnetAgreed();
    if (TelnetAskClient()) {
      const std::string opening = TelnetOpening(link.telnetIn.options);
      LinkQueueOut(link.io, opening.data(), opening.size());
    }
  }
  return true;
}

void Deinit(LinkHandle& link) {
  LinkIoRelease(link.io);
  LinkGiveBack(link.lent[0]);
  LinkUnregisterStarted(link);
}

bool Carrier(LinkHandle& link) {
  LinkIo& io = link.io;
  if (io.hungUp) return false;
  if (io.peerThere.StillTrue()) return true;
  // A read is the check: it takes in what the caller typed and sees the end of
  // the connection as well, so the key check that follows asks nothing more.
  if (LinkInputRoom(io)) {
    const uint64_t epoch = InputEpochNow();
    LinkFillIn(io);
    io.peerThere.Note(epoch, !io.hungUp);
    return !io.hungUp;
  }
  const uint64_t epoch = InputEpochNow();
  pollfd p{link.givenFd, POLLIN | POLLRDHUP, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) io.hungUp = true;
  io.peerThere.Note(epoch, !io.hungUp);
  return !io.hungUp;
}

bool CharReady(LinkHandle& link) {
  if (!link.telnet) return LinkHasInput(link.io);
  Cook(link);
  return link.telnetIn.head < link.telnetIn.cooked.size();
}

uint8_t ReadChar(LinkHandle& link) {
  if (!link.telnet) return LinkTakeInput(link.io);
  Cook(link);
  TelnetDecoder& t = link.telnetIn;
  return t.head < t.cooked.size() ? static_cast<uint8_t>(t.cooked[t.head++]) : 0;
}

void Send(LinkHandle& link, const char* data, size_t len) {
  if (!link.telnet) {
    LinkQueueOut(link.io, data, len);
    return;
  }
  size_t start = 0;
  for (size_t i = 0; i < len; ++i) {
    if (data[i] == '\xFF') {
      LinkQueueOut(link.io, data + start, i + 1 - start);
      LinkQueueOut(link.io, "\xFF", 1);  // a data byte FFh is sent twice
      start = i + 1;
    }
  }
  LinkQueueOut(link.io, data + start, len - start);
}

void Flush(LinkHandle& link) { LinkFlushOut(link.io, true); }
void SendNow(LinkHandle& link) { LinkSendNow(link.io); }
bool OutputEmpty(LinkHandle& link) { return !LinkOutPending(link.io); }
void Purge(LinkHandle& link) { LinkDropOut(link.io); }
void SetBreak(LinkHandle&, bool) {}

void SetDtr(LinkHandle& link, bool raise) {
  if (raise || link.givenFd < 0) return;
  // Dropping DTR hangs up: the caller's side sees the connection close.
  LinkIoRelease(link.io);
  shutdown(link.givenFd, SHUT_RDWR);
  link.io.hungUp = true;
}

bool InputStillEmpty(LinkHandle& link) {
  return link.telnetIn.head >= link.telnetIn.cooked.size() && LinkInputStillEmpty(link.io);
}

pollfd Watch(LinkHandle& link) {
  return LinkWatch(link.io, link.telnet && link.telnetIn.head < link.telnetIn.cooked.size());
}

// The carrier of a socket is the connection itself, which the wait watched.
void AfterIdleWait(LinkHandle& link) {
  if (link.io.in.fd == link.givenFd) LinkAfterIdleWait(link.io);
}

const LinkDriver kSocketDriver = {Init,   Deinit, Carrier,         CharReady,     ReadChar,
                                  Send,   Flush,  OutputEmpty,     Purge,         SetBreak,
                                  SetDtr, Watch,  InputStillEmpty, AfterIdleWait, SendNow};

}  // namespace

LinkHandle SocketLink(int fd, bool withTelnet) {
  LinkHandle link;
  link.driver = &kSocketDriver;
  link.givenFd = fd;
  link.telnet = withTelnet;
  return link;
}
