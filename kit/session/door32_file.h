// DOOR32.SYS, the drop file of today's door hosts: eleven text lines naming
// the caller's line (local, serial, or a telnet socket the door inherits), the
// caller and the node. A session started from it reads nothing of a Remote
// Access host and writes nothing back.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

enum class Door32Comm { Local = 0, Serial = 1, Telnet = 2 };

struct Door32Rec {
  Door32Comm comm = Door32Comm::Local;
  int handle = -1;         // telnet: the inherited socket; serial: the COM number (0 with a path)
  std::string devicePath;  // serial: a device path in place of a COM number
  int32_t baud = 0;
  std::string bbsName;
  int32_t userRecord = 0;
  std::string realName;
  std::string handleName;
  int32_t security = 0;
  int32_t minutesLeft = 0;
  int emulation = 0;  // 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 max graphics
  int node = 1;
};

// Why a file was refused: the line (1-11, 0 for the file as a whole) and what
// is wrong with it.
struct Door32Fault {
  int line = 0;
  std::string what;
};

// Reads the file's text (lines end in CR LF, LF or CR; a UTF-8 byte order
// mark before the first is passed over; names in UTF-8 become code page 437).
// False with the fault when a line is missing or holds something other than
// what belongs there.
bool ParseDoor32(std::string_view text, Door32Rec& out, Door32Fault& fault);

// A door32.sys in the current directory, whatever its case; empty when none.
std::string FindDoor32InCurrentDir();

// Starts the session from the DOOR32.SYS at path, in place of the Remote
// Access host's files: the caller's record in memory only, the link as the
// file says unless the command line named one. A file that cannot be used
// ends the program with one line naming the file and the line (standard
// error, the local console and the log) and a non-zero exit code.
void StartFromDoor32(const std::string& path);
// The same from a record already in hand (a session no drop file describes);
// source names it in a refusal.
void StartFromDoor32Record(const std::string& source, const Door32Rec& d);

// True when the session was started from a DOOR32.SYS.
bool Door32Session();
