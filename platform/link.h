// The caller's link, in the role of the FOSSIL driver: a serial port or a
// pseudo-terminal (--device PATH), a stream socket inherited from the host
// (--socket FD), a telnet connection the host has negotiated (--telnet FD), or
// the program's own standard input and output (--stdio). Output is buffered
// and sent whole before every wait.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct LinkDriver {
  bool (*init)(uint16_t port);  // false: the link cannot be started
  void (*deinit)();
  bool (*carrier)();
  bool (*charReady)();
  uint8_t (*readChar)();  // only after charReady answered true
  void (*send)(const char* data, size_t len);
  void (*flush)();        // sends everything buffered (bounded wait)
  bool (*outputEmpty)();
  void (*purge)();        // throws away output not yet sent
  void (*setBreak)(bool on);
  void (*setDtr)(bool raise);
  int (*pollFd)();        // descriptor to wait on for input, -1 for none
  // True when charReady() answered false and will go on doing so until the
  // input news count moves (input_news.h); null or false: always ask.
  bool (*quietUntilNews)();
};

// The link named on the command line (see PlatformStart), or the serial
// device for the host's port when none was named.
const LinkDriver* LinkFromCommandLine();
// True when a link option was given (it overrides a drop file's choice).
bool LinkNamedOnCommandLine();
// True when the caller is on standard input or output (--stdio, or a socket
// on descriptor 0 or 1).
bool LinkUsesStdio();
// A drop file named descriptor 0 or 1 as the caller's link.
void LinkSetCallerOnStdio();
// The link option as it was given ("--socket 3"), empty when none was.
std::string LinkNamed();

// Takes a link option off the command line: returns how many arguments it
// used (0 when argv[i] is not a link option). A missing or malformed value,
// a descriptor that is not an open connected stream socket, a device that is
// missing or not a terminal device, and a second link option end the program
// as a command-line error (command_line.h).
int LinkParseOption(int argc, char** argv, int i);

// The drivers themselves, for the option parser and tests.
const LinkDriver* DeviceLink(const std::string& path);  // empty path: /dev/ttyS<port>
const LinkDriver* SocketLink(int fd, bool telnet);
const LinkDriver* StdioLink();

// Seconds without progress after which a peer that takes no output is
// taken as gone.
constexpr int kLinkStallSeconds = 60;
