// The caller's link, in the role of the FOSSIL driver: a serial port or a
// pseudo-terminal (--device PATH), a stream socket inherited from the host
// (--socket FD), a telnet connection the host has negotiated (--telnet FD), a
// connection the door makes to its host (--connect HOST:PORT), or the
// program's own standard input and output (--stdio).
//
// One record, LinkHandle, holds a link: what the command line named, its buffers,
// its telnet state, how far the peer has taken its output, and what the host's
// descriptors were like when the door got them, to give back at the end. A
// driver is a table of operations on that record; the kit's tests plug in
// their own.
//
// The host's descriptors keep their flags: the door never sets O_NONBLOCK,
// O_ASYNC, an owner or a signal on an open file it shares with the host (a
// door killed outright could not put them back). Sockets are read and written
// with MSG_DONTWAIT; pipes are polled before a read, and before a write of at
// most PIPE_BUF bytes; a terminal is opened again for the door's own use.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_descriptor.h"
#include "platform/input_epoch.h"
#include "platform/telnet_options.h"

struct LinkHandle;

struct LinkDriver {
  bool (*init)(LinkHandle& link, uint16_t port);  // false: the link cannot be started
  void (*deinit)(LinkHandle& link);
  bool (*carrier)(LinkHandle& link);
  bool (*charReady)(LinkHandle& link);
  uint8_t (*readChar)(LinkHandle& link);  // only after charReady answered true
  void (*send)(LinkHandle& link, const char* data, size_t len);
  void (*flush)(LinkHandle& link);  // sends what is buffered (see LinkFlushOut)
  bool (*outputEmpty)(LinkHandle& link);
  void (*purge)(LinkHandle& link);  // throws away output not yet sent
  void (*setBreak)(LinkHandle& link, bool on);
  void (*setDtr)(LinkHandle& link, bool raise);
  // What a wait watches: input, and room for output while some is pending
  // (fd -1: nothing).
  pollfd (*watch)(LinkHandle& link);
  // True when charReady() answered false and will go on doing so until the
  // input epoch moves (input_epoch.h); null or false: always ask.
  bool (*inputStillEmpty)(LinkHandle& link);
  // A wait on what watch() gave found nothing at all: where that proves the
  // link had no input and was still there, the driver notes so, which spares
  // the checks after the wait (null: nothing is learned).
  void (*afterIdleWait)(LinkHandle& link);
  // Sends what the peer takes now, never waiting for room (null: nothing is
  // sent before flush).
  void (*sendNow)(LinkHandle& link) = nullptr;
};

// How the door reads and writes one of its descriptors without blocking.
enum class LinkFdWay {
  None,
  Socket,  // MSG_DONTWAIT on each call; the open file is left alone
  Own,     // an open file of the door's own, non-blocking
  Polled,  // someone else's pipe or file: poll first, then at most PIPE_BUF
};

// One of the link's descriptors, owned or borrowed. A descriptor the door
// opened itself (a device, a terminal opened again) is owned: `opened` holds
// it and closes it when the record ends. One the host lent (the caller's
// socket, standard input or output) is borrowed: `opened` stays empty and the
// door never closes it.
struct LinkFd {
  int fd = -1;  // what is read and written
  LinkFdWay way = LinkFdWay::None;
  FileDescriptor opened;  // fd itself when owned, empty when borrowed
};

// A descriptor as the host lent it: put back on every way out.
struct LentFd {
  int fd = -1;
  int flags = -1;  // F_GETFL
  f_owner_ex owner{};
  int signal = 0;         // F_GETSIG
  bool terminal = false;  // a terminal's settings were saved too
  termios mode{};
};

// How far the peer has taken the output: bytes the kernel took from the door,
// less what still waits unread at the peer (or unsent in the kernel). A peer
// that takes nothing for the stall limit while output waits counts as gone.
struct LinkProgress {
  uint64_t written = 0;
  int64_t taken = 0;  // written less queued, at the last check
  bool takenKnown = false;
  bool waiting = false;   // output is held up now
  int64_t sinceMs = 0;    // the last progress, or when the wait began
  int64_t checkedMs = 0;  // the last check of the queue
  int64_t stallMs = 0;
  FileDescriptor diag;  // netlink socket for a Unix socket's peer
  unsigned peerInode = 0;
};

struct LinkIo {
  LinkFd in, out;
  bool hungUp = false;  // the peer is gone, or the link was dropped
  std::string outBuf;   // written, not yet sent, from outHead
  size_t outHead = 0;
  size_t writeAt = 0;  // a send writes what fits once this much is pending
  size_t blockAt = 0;  // a send waits once this much is pending
  std::string inBuf;   // received, not yet read, from inHead
  size_t inHead = 0;
  NothingNew inputEmpty;      // a check found the input empty
  NothingNew peerThere;       // a check found the peer still there
  int watchedFd = -1;         // what the last wait was given (LinkWatch), at
  uint64_t watchedEpoch = 0;  // this input epoch
  LinkProgress progress;
  int64_t giveUpAtMs = 0;  // monotonic; 0: wait as long as the peer takes output
};

// Telnet input state: commands are taken out, CR NUL and CR LF become CR.
enum class TelnetState { Data, Iac, Option, Sub, SubIac, AfterCr };
struct TelnetDecoder {
  TelnetState state = TelnetState::Data;
  uint8_t verb = 0;  // WILL, WONT, DO or DONT, waiting for its option
  TelnetOptions options;
  std::string cooked;  // filtered bytes not yet read
  size_t head = 0;
};

// A link owns the descriptors it opened, so it is moved, not copied.
struct LinkHandle {
  const LinkDriver* driver = nullptr;
  // As named on the command line (link_options.cpp copies these for each start).
  int givenFd = -1;  // --socket, --telnet
  bool telnet = false;
  std::string devicePath;  // --device; empty: /dev/ttyS<port>
  bool dialled = false;    // givenFd is the door's own connection (--connect)
  // While started.
  bool modemLines = false;  // a serial port with DCD and DTR
  LinkIo io;
  TelnetDecoder telnetIn;
  LentFd lent[2];
};

// The link named on the command line (see PlatformStart), or the serial
// device for the host's port when none was named.
LinkHandle LinkFromCommandLine();
// True when a link option was given (it overrides a drop file's choice).
bool LinkNamedOnCommandLine();
// True when the caller is on standard input or output (--stdio, or a socket
// on descriptor 0 or 1).
bool LinkUsesStdio();
// A drop file named descriptor 0 or 1 as the caller's link.
void LinkSetCallerOnStdio();
// Whether a device is the terminal the program itself runs on: /dev/tty, the
// controlling terminal, or the terminal of standard input, output or error
// (compared by device number, whatever the path).
bool DeviceIsOwnTerminal(const std::string& path);
// True when the caller's link is the program's own terminal: standard input
// and output, or a device DeviceIsOwnTerminal says is. Then whatever the
// sysop would read or see there is the caller's.
bool LinkOnOwnTerminal();
// The link option as it was given ("--socket 3"), empty when none was.
std::string LinkNamed();

// Makes the connection --connect or --connect-telnet names, once the whole
// command line has been taken: a refused or unreachable address ends the
// program with one line on standard error and exit code 1 within
// kConnectTimeoutMs. Nothing without those options.
void LinkConnectNamed();
constexpr int kLinkConnectExitCode = 1;
// Closes that connection at the end of the program (a lent socket stays
// open).
void LinkCloseDialled();
// Where the caller is, for the log: the peer's numeric address on a TCP
// socket, the first field of SSH_CLIENT for a caller on the program's own
// terminal or standard input and output; empty where the link has none (a
// serial line, a Unix socket, the door's own connection to its host).
std::string LinkCallerAddress(const LinkHandle& link);

// Takes a link option off the command line: returns how many arguments it
// used (0 when argv[i] is not a link option). A missing or malformed value,
// a descriptor that is not an open connected stream socket, a device that is
// missing or not a terminal device, and a second link option end the program
// as a command-line error (command_line.h).
int LinkParseOption(int argc, char** argv, int i);

// The links themselves, for the option parser and tests.
LinkHandle DeviceLink(const std::string& path);  // empty path: /dev/ttyS<port>
// The serial device of a port number (0 for COM1).
std::string SerialDevicePath(uint16_t port);
LinkHandle SocketLink(int fd, bool telnet);
LinkHandle StdioLink();

// Seconds without progress after which a peer that takes no output is taken
// as gone; the environment variable QUIP_TEST_STALL_SECONDS (for tests only)
// sets another.
constexpr int kLinkStallSeconds = 60;

// Monotonic milliseconds: the clock of the links' waits and give-up times.
int64_t LinkNowMs();

// Every started link's descriptors back as the host lent them, from a fatal
// signal's handler (async-signal-safe calls only).
void LinkHandBackAll();

// The link the command line chose, not started: each start copies it.
struct LinkChoice {
  bool chosen = false;
  LinkHandle link;
  bool stdioChosen = false;
  std::string named;       // the option that chose it, for a second one's error
  std::string dialTo;      // --connect HOST:PORT, until the connection is made
  FileDescriptor dialled;  // the door's own connection: closed at the end
};
// The process's own (platform/this_process.cpp).
extern LinkChoice& ProcessLinkChoice;
