// What the sysop says on the command line about the host in front of the door
// and the caller's terminal, beside the link itself (link.h): a drop file, where the log goes, the caller's character set and whether the
// host has already negotiated telnet.
#pragma once
#include <string>

enum class CallerCharset { Cp437, Utf8, Auto };

struct HostOptionValues {
  std::string door32Path;    // --door32 FILE; empty: none named
  std::string dropFilePath;  // --dropfile FILE, of the format its name or lines say; empty: none named
  std::string logPath;       // --log FILE; empty: the host's or the kit's default
  // --log-charset utf8: a log that is the door's own (no host's) in UTF-8
  // with LF line ends; a host's log keeps the host's code page and CR LF.
  bool logUtf8 = false;
  std::string callerName;  // --caller NAME in code page 437; empty: not given
  CallerCharset charset = CallerCharset::Cp437;
  // Whether the door asks a telnet client for character mode and no local
  // echo: by itself when no host is in front (the host has done it
  // otherwise); --telnet-negotiated never, --telnet-ask always.
  enum class TelnetAsk { IfNoHost, Never, Always } telnetAsk = TelnetAsk::IfNoHost;
  // Set at start-up: a host in front has negotiated the connection (a Remote
  // Access host, or a DOOR32.SYS host that names the socket).
  bool hostInFront = false;
};

// The process's own (platform/this_process.cpp).
extern HostOptionValues& HostOptions;

inline bool TelnetAskClient() {
  return HostOptions.telnetAsk == HostOptionValues::TelnetAsk::Always ||
         (HostOptions.telnetAsk == HostOptionValues::TelnetAsk::IfNoHost && !HostOptions.hostInFront);
}
