// Reading the Remote Access host's files at session start-up: CONFIG.RA and
// MODEM.RA to find the host, the caller's EXITINFO.BBS, and the drop files
// DORINFO1.DEF and USERON.BBS for the port and the node number.
#pragma once
#include <string>
#include <string_view>

// Finds the host's configuration (current directory first, then the directory
// named by RA) and reads CONFIG.RA and MODEM.RA into their images. Sets
// SystemDir from the configuration and, on a single-line host, points
// ExitInfoPath into it. Ends the program (exit code 0) with a line on the
// local console when no usable host is found.
void DetectHost();
// True when a CONFIG.RA is in the current directory or the one RA names.
bool RaHostPresent();

// Reads EXITINFO.BBS from ExitInfoPath into ExitInfo and takes the caller's
// emulation from it. Ends the program when the file cannot be opened. Also
// used to read the record again after a DOS shell.
void ReadExitInfo();

// The port number from DORINFO1.DEF and this caller's node and record from
// USERON.BBS. A missing file leaves the values as they are.
void ReadDropFiles();

// A host path made absolute against the current directory, still in host
// form (a DOS-style path keeps its drive letter and backslashes).
std::string FullHostPath(std::string_view path);
