// The caller as a host's drop file gives them, whichever format it is in,
// and why a file was refused.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class CallerComm { Local = 0, Serial = 1, Telnet = 2 };

// The caller as a drop file gives them.
struct DropFileRec {
  CallerComm comm = CallerComm::Local;
  int handle = -1;         // telnet: the inherited socket; serial: the COM number (0 with a path)
  std::string devicePath;  // serial: a device path in place of a COM number
  int linkLine = 0;        // the file's line that names the link, for a message about it
  int32_t baud = 0;
  std::string bbsName;
  int32_t userRecord = 0;
  std::string realName;  // code page 437, like every name below
  std::string handleName;
  std::string location;
  int32_t security = 0;
  int32_t minutesLeft = 0;
  int emulation = 0;  // 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 max graphics
  int node = 1;
  int screenRows = 0;  // 0: the file gives none
};

// Why a file was refused: the line (0 for the file as a whole) and what is
// wrong with it.
struct DropFileFault {
  int line = 0;
  std::string what;
};

// A drop file's lines as read, and how many there were: a line past them is
// missing, and is reported where a reader comes to it.
struct DropLines {
  std::vector<std::string> lines;
  size_t present = 0;
};
