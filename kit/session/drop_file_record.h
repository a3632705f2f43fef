// The caller as a host's drop file gives them, whichever format it is in,
// and why a file was refused.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class CallerComm { Local = 0, Serial = 1, Telnet = 2 };

// The caller as a drop file gives them. Beside each field, the lines that
// hold it in DOOR32.SYS, DOOR.SYS, CHAIN.TXT and DORINFOn.DEF, by those
// files' own names for them.
struct DropFile {
  CallerComm comm = CallerComm::Local;  // DOOR32.SYS 1 "comm type"; CHAIN.TXT 21 "KB" local
  int handle = -1;                      // telnet: the inherited socket; serial: the COM number (0 with a path)
                                        // DOOR32.SYS 2 "comm handle"; DOOR.SYS 1, CHAIN.TXT 22, DORINFO 4 "COM port"
  std::string devicePath;               // serial: a device path in place of a COM number
  int linkLine = 0;                     // the file's line that names the link, for a message about it
  int32_t baud = 0;                     // "baud rate": DOOR32.SYS 3, DOOR.SYS 2, CHAIN.TXT 21, DORINFO 5
  std::string bbsName;                  // "BBS name": DOOR32.SYS 4, CHAIN.TXT 23, DORINFO 1
  int32_t userRecord = 0;               // DOOR32.SYS 5 and DOOR.SYS 26 "user record"; CHAIN.TXT 1 "user number"
  std::string realName;                 // code page 437, like every name below
                                        // "real name": DOOR32.SYS 6, CHAIN.TXT 3, DOOR.SYS 10, DORINFO 7 and 8
  std::string handleName;               // "handle": DOOR32.SYS 7; the alias: DOOR.SYS 36, CHAIN.TXT 2
  std::string location;                 // DOOR.SYS 11, DORINFO 9
  int32_t security = 0;                 // "security level": DOOR32.SYS 8, DOOR.SYS 15, CHAIN.TXT 11, DORINFO 11
  int32_t minutesLeft = 0;              // "minutes left": DOOR32.SYS 9, DOOR.SYS 19, DORINFO 12; CHAIN.TXT 16, seconds
  int emulation = 0;                    // 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 max graphics
                                        // DOOR32.SYS, DORINFO 10; DOOR.SYS 20 "graphics mode"; CHAIN.TXT 14 "ANSI"
  int node = 1;                         // "node number": DOOR32.SYS 11, DOOR.SYS 4; DORINFO the n of its name
  int screenRows = 0;                   // 0: the file gives none. DOOR.SYS 21 "page length"; CHAIN.TXT 10 "screen rows"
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
