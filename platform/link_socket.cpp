// A stream socket inherited from the host, raw or with telnet framing.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/host_options.h"
#include "platform/link.h"
#include "platform/link_buffer.h"
#include "platform/telnet_options.h"

namespace {

LinkIo io;
int socketFd = -1;
bool telnet = false;
// A look found the peer still there: a socket's news includes the hang-up, so
// until the count moves the answer stands.
NewsQuietRec up;

// Telnet input state: commands are taken out, CR NUL and CR LF become CR.
enum class Telnet { Data, Iac, Option, Sub, SubIac, AfterCr };
Telnet state = Telnet::Data;
uint8_t verb = 0;  // WILL, WONT, DO or DONT, waiting for its option
TelnetOptionsRec options;
std::string cooked;  // filtered bytes not yet read
size_t cookedHead = 0;

void Cook() {
  while (cookedHead >= cooked.size() && LinkHasInput(io)) {
    if (cookedHead > 0) {
      cooked.clear();
      cookedHead = 0;
    }
    while (io.inHead < io.in.size()) {
      const uint8_t b = static_cast<uint8_t>(io.in[io.inHead++]);
      switch (state) {
        case Telnet::Data:
        case Telnet::AfterCr:
          if (b == 0xFF) {
            state = Telnet::Iac;
          } else if (state == Telnet::AfterCr && (b == 0x00 || b == 0x0A)) {
            state = Telnet::Data;
          } else {
            cooked += static_cast<char>(b);
            state = b == 0x0D ? Telnet::AfterCr : Telnet::Data;
          }
          break;
        case Telnet::Iac:
          if (b == 0xFF) {
            cooked += '\xFF';
            state = Telnet::Data;
          } else if (b >= 0xFB && b <= 0xFE) {  // WILL, WONT, DO, DONT: one option byte follows
            verb = b;
            state = Telnet::Option;
          } else if (b == 0xFA) {  // subnegotiation, up to IAC SE
            state = Telnet::Sub;
          } else {
            state = Telnet::Data;
          }
          break;
        case Telnet::Option: {
          const std::string answer = TelnetAnswer(options, verb, b);
          LinkQueueOut(io, answer.data(), answer.size());
          state = Telnet::Data;
          break;
        }
        case Telnet::Sub:
          if (b == 0xFF) state = Telnet::SubIac;
          break;
        case Telnet::SubIac:
          state = b == 0xF0 ? Telnet::Data : Telnet::Sub;
          break;
      }
    }
  }
}

// The socket's file flags as the host lent it: the open file is the host's
// too, and it takes the caller back after the door.
int lentFlags = -1;

bool Init(uint16_t) {
  io = LinkIo{};
  io.inFd = io.outFd = socketFd;
  state = Telnet::Data;
  cooked.clear();
  cookedHead = 0;
  if (socketFd < 0) return false;
  int type = 0;
  socklen_t len = sizeof type;
  if (getsockopt(socketFd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) return false;
  lentFlags = fcntl(socketFd, F_GETFL);
  LinkNonBlocking(socketFd);
  up = NewsQuietRec{};
  LinkWatchInput(io);
  if (telnet) {
    // With no host in front the door asks the client for character mode
    // and no local echo; a host that negotiated has done so already.
    options = TelnetAskClient() ? TelnetOptionsRec{} : TelnetAgreed();
    if (TelnetAskClient()) {
      const std::string opening = TelnetOpening(options);
      LinkQueueOut(io, opening.data(), opening.size());
    }
  }
  return true;
}

void Deinit() {
  LinkRelease(io);
  if (lentFlags != -1) fcntl(socketFd, F_SETFL, lentFlags);
  lentFlags = -1;
}

bool Carrier() {
  if (io.hungUp) return false;
  if (up.Holds()) return true;
  const uint32_t stamp = NewsCount();
  pollfd p{socketFd, POLLIN | POLLRDHUP, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) io.hungUp = true;
  up.Note(stamp, io.news == NewsKind::InputAndHangUp && !io.hungUp);
  return !io.hungUp;
}

bool CharReady() {
  if (!telnet) return LinkHasInput(io);
  Cook();
  return cookedHead < cooked.size();
}

uint8_t ReadChar() {
  if (!telnet) return LinkTakeInput(io);
  Cook();
  return cookedHead < cooked.size() ? static_cast<uint8_t>(cooked[cookedHead++]) : 0;
}

void Send(const char* data, size_t len) {
  if (!telnet) {
    LinkQueueOut(io, data, len);
    return;
  }
  size_t start = 0;
  for (size_t i = 0; i < len; ++i) {
    if (data[i] == '\xFF') {
      LinkQueueOut(io, data + start, i + 1 - start);
      LinkQueueOut(io, "\xFF", 1);  // a data byte FFh is sent twice
      start = i + 1;
    }
  }
  LinkQueueOut(io, data + start, len - start);
}

void Flush() { LinkFlushOut(io); }
bool OutputEmpty() { return io.out.empty(); }
void Purge() { io.out.clear(); }
void SetBreak(bool) {}

void SetDtr(bool raise) {
  if (raise || socketFd < 0) return;
  // Dropping DTR hangs up: the caller's side sees the connection close.
  LinkRelease(io);
  shutdown(socketFd, SHUT_RDWR);
  io.hungUp = true;
}

bool QuietUntilNews() { return cookedHead >= cooked.size() && LinkInputQuiet(io); }

int PollFd() { return io.hungUp ? -1 : socketFd; }

const LinkDriver kSocketDriver = {Init, Deinit, Carrier, CharReady, ReadChar, Send, Flush,
                                  OutputEmpty, Purge, SetBreak, SetDtr, PollFd, QuietUntilNews};

}  // namespace

const LinkDriver* SocketLink(int fd, bool withTelnet) {
  socketFd = fd;
  telnet = withTelnet;
  return &kSocketDriver;
}
