// Whether what a host names as the caller's line can be one, asked before
// anything is started on it. The command line and a drop file ask the same
// questions and get the same answers; each puts its own name in front.
#pragma once
#include <string>
#include <vector>

// Notes which descriptors the program was started with, before it opens any
// of its own: a descriptor named later (by a drop file) that the host did not
// hand over is not open, whatever the program has put there since. Without a
// note every open descriptor counts.
void NoteInheritedDescriptors();

// Empty when fd is an open stream socket with a peer connected; otherwise
// what it is instead ("descriptor 3 is not open", "... is not a socket").
std::string ConnectedStreamFault(int fd);

// Empty when path names a terminal device (a serial port, a pseudo-terminal)
// the program may read and write; otherwise why not ("not a terminal
// device", or the system's reason). The device is not opened: closing it
// again could drop a modem's DTR under the caller.
std::string TerminalDeviceFault(const std::string& path);

// The descriptors the program was started with, once noted.
struct Inherited {
  bool noted = false;
  std::vector<int> open;  // sorted
};
// The process's own (platform/this_process.cpp).
extern Inherited& ProcessInherited;
