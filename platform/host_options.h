// What the sysop says on the command line about the host in front of the door
// and the caller's terminal, beside the link itself (link.h): a DOOR32.SYS
// drop file, where the log goes, the caller's character set and whether the
// host has already negotiated telnet.
#pragma once
#include <string>

enum class CallerCharset { Cp437, Utf8, Auto };

struct HostOptionsRec {
  std::string door32Path;  // --door32 FILE; empty: none named
  std::string logPath;     // --log FILE; empty: the host's or the kit's default
  CallerCharset charset = CallerCharset::Cp437;
  // --telnet-negotiated: the host in front has asked the client for character
  // mode and echo already; the door asks nothing.
  bool telnetNegotiated = false;
};

extern HostOptionsRec HostOptions;
