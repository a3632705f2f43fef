// A serial port or a pseudo-terminal, through termios. Carrier comes from DCD
// where the device has modem lines; a pseudo-terminal has none and is
// connected for as long as it is not hung up.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/link.h"
#include "platform/link_buffer.h"

namespace {

LinkIo io;
std::string devicePath;
int fd = -1;
bool modemLines = false;

bool Init(uint16_t port) {
  io = LinkIo{};
  std::string path = devicePath.empty() ? "/dev/ttyS" + std::to_string(port) : devicePath;
  fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    close(fd);
    fd = -1;
    return false;
  }
  // The host has set the speed; the door only needs the bytes as they are.
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  // With VMIN 1 a non-blocking read with nothing waiting fails with EAGAIN;
  // a read of 0 bytes then only means the line has hung up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
  int bits = 0;
  modemLines = ioctl(fd, TIOCMGET, &bits) == 0;
  io.inFd = io.outFd = fd;
  // A terminal signals its input but not its hang-up: carrier is always
  // looked at.
  LinkWatchInput(io);
  return true;
}

void Deinit() {
  if (fd < 0) return;
  LinkRelease(io);
  close(fd);
  fd = -1;
}

bool Carrier() {
  if (fd < 0 || io.hungUp) return false;
  if (modemLines) {
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) == 0) return (bits & TIOCM_CAR) != 0;
  }
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) io.hungUp = true;
  return !io.hungUp;
}

bool CharReady() { return fd >= 0 && LinkHasInput(io); }
uint8_t ReadChar() { return LinkTakeInput(io); }
void Send(const char* data, size_t len) {
  if (fd >= 0) LinkQueueOut(io, data, len);
}
void Flush() {
  if (fd >= 0) LinkFlushOut(io);
}

bool OutputEmpty() {
  if (!io.out.empty()) return false;
  int queued = 0;
  return fd < 0 || ioctl(fd, TIOCOUTQ, &queued) != 0 || queued == 0;
}

void Purge() {
  io.out.clear();
  if (fd >= 0) tcflush(fd, TCOFLUSH);
}

void SetBreak(bool on) {
  if (fd >= 0) ioctl(fd, on ? TIOCSBRK : TIOCCBRK);
}

void SetDtr(bool raise) {
  if (fd < 0) return;
  int dtr = TIOCM_DTR;
  if (ioctl(fd, raise ? TIOCMBIS : TIOCMBIC, &dtr) == 0 || raise) return;
  // No modem lines (a pseudo-terminal): dropping DTR hangs up by letting go
  // of the line, which the other side sees as the end.
  LinkRelease(io);
  close(fd);
  fd = -1;
  io.hungUp = true;
}

bool QuietUntilNews() { return LinkInputQuiet(io); }

int PollFd() { return fd >= 0 && !io.hungUp ? fd : -1; }

const LinkDriver kDeviceDriver = {Init, Deinit, Carrier, CharReady, ReadChar, Send, Flush,
                                  OutputEmpty, Purge, SetBreak, SetDtr, PollFd, QuietUntilNews};

}  // namespace

const LinkDriver* DeviceLink(const std::string& path) {
  devicePath = path;
  return &kDeviceDriver;
}
