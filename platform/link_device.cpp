// A serial port or a pseudo-terminal, through termios. Carrier comes from DCD
// where the device has modem lines; a pseudo-terminal has none and is
// connected for as long as it is not hung up. The door opens the device
// itself; the line's settings are the host's and go back as they were.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/link.h"
#include "platform/link_io.h"

namespace {

int Fd(const LinkHandle& link) { return link.io.out.fd; }

bool Init(LinkHandle& link, uint16_t port) {
  const std::string path = link.devicePath.empty() ? SerialDevicePath(port) : link.devicePath;
  // The open file is the door's own: non-blocking is its own business.
  FileDescriptor device(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!device.IsOpen()) return false;
  const int fd = device.fd;
  link.lent[0] = LinkNoteLent(fd, true);
  if (!link.lent[0].terminal) {
    link.lent[0] = LentFd{};
    return false;
  }
  termios t = link.lent[0].mode;
  // The host has set the speed; the door only needs the bytes as they are.
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  // With VMIN 1 a non-blocking read with nothing waiting fails with EAGAIN;
  // a read of 0 bytes then only means the line has hung up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
  int bits = 0;
  link.modemLines = ioctl(fd, TIOCMGET, &bits) == 0;
  // One descriptor both ways: the output owns it, the input shares it.
  LinkFd out = LinkOwnFd(std::move(device));
  LinkFd in = LinkShareFd(out);
  LinkIoStart(link.io, std::move(in), std::move(out));
  LinkRegisterStarted(link);
  return true;
}

// Lets go of the line, its settings back as the host had them.
void Release(LinkHandle& link) {
  if (Fd(link) >= 0) LinkFlushOut(link.io, false);
  LinkGiveBack(link.lent[0]);
  LinkUnregisterStarted(link);
  link.lent[0] = LentFd{};
  LinkIoRelease(link.io);
}

void Deinit(LinkHandle& link) { Release(link); }

bool Carrier(LinkHandle& link) {
  LinkIo& io = link.io;
  if (Fd(link) < 0 || io.hungUp) return false;
  if (io.peerThere.StillTrue()) return true;
  const uint64_t epoch = InputEpochNow();
  bool up = true;
  int bits = 0;
  if (link.modemLines && ioctl(Fd(link), TIOCMGET, &bits) == 0) {
    up = (bits & TIOCM_CAR) != 0;
  } else {
    pollfd p{Fd(link), POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) io.hungUp = true;
    up = !io.hungUp;
  }
  io.peerThere.Note(epoch, up);
  return up;
}

bool CharReady(LinkHandle& link) { return Fd(link) >= 0 && LinkHasInput(link.io); }
uint8_t ReadChar(LinkHandle& link) { return LinkTakeInput(link.io); }
void Send(LinkHandle& link, const char* data, size_t len) {
  if (Fd(link) >= 0) LinkQueueOut(link.io, data, len);
}
void Flush(LinkHandle& link) {
  if (Fd(link) >= 0) LinkFlushOut(link.io, true);
}
void SendNow(LinkHandle& link) {
  if (Fd(link) >= 0) LinkSendNow(link.io);
}

bool OutputEmpty(LinkHandle& link) {
  if (LinkOutPending(link.io)) return false;
  int queued = 0;
  return Fd(link) < 0 || ioctl(Fd(link), TIOCOUTQ, &queued) != 0 || queued == 0;
}

void Purge(LinkHandle& link) {
  LinkDropOut(link.io);
  if (Fd(link) >= 0) tcflush(Fd(link), TCOFLUSH);
}

void SetBreak(LinkHandle& link, bool on) {
  if (Fd(link) >= 0) ioctl(Fd(link), on ? TIOCSBRK : TIOCCBRK);
}

void SetDtr(LinkHandle& link, bool raise) {
  if (Fd(link) < 0) return;
  int dtr = TIOCM_DTR;
  if (ioctl(Fd(link), raise ? TIOCMBIS : TIOCMBIC, &dtr) == 0 || raise) return;
  // No modem lines (a pseudo-terminal): dropping DTR hangs up by letting go
  // of the line, which the other side sees as the end.
  Release(link);
  link.io.hungUp = true;
}

bool InputStillEmpty(LinkHandle& link) { return LinkInputStillEmpty(link.io); }

pollfd Watch(LinkHandle& link) { return LinkWatch(link.io); }

const LinkDriver kDeviceDriver = {Init,  Deinit,   Carrier, CharReady, ReadChar,        Send,    Flush,  OutputEmpty,
                                  Purge, SetBreak, SetDtr,  Watch,     InputStillEmpty, nullptr, SendNow};

}  // namespace

LinkHandle DeviceLink(const std::string& path) {
  LinkHandle link;
  link.driver = &kDeviceDriver;
  link.devicePath = path;
  return link;
}

std::string SerialDevicePath(uint16_t port) { return "/dev/ttyS" + std::to_string(port); }
