#include "kit/session/no_drop_file.h"

#include <string>

#include "kit/session/drop_file.h"
#include "kit/session/host_files.h"
#include "platform/host_options.h"
#include "platform/link.h"

namespace {

// What the launchers' guest record has always given a guest.
constexpr int32_t kGuestSecurity = 10;
constexpr int32_t kGuestMinutes = 30;

// A link the door names itself, which no host hands over: with it alone the
// caller is a guest.
bool GuestLink() {
  const std::string named = LinkNamed();
  return named == "--stdio" || named.rfind("--connect", 0) == 0;
}

}  // namespace

bool NoDropFileSession(bool dropFileFound) {
  if (dropFileFound || RaHostPresent()) return false;
  return !HostOptions.callerName.empty() || GuestLink();
}

void StartWithoutDropFile() {
  DropFile d;
  d.comm = LinkNamedOnCommandLine() ? CallerComm::Telnet : CallerComm::Local;
  d.baud = 38400;
  d.realName = HostOptions.callerName.empty() ? kGuestName : HostOptions.callerName;
  d.handleName = d.realName;
  d.security = kGuestSecurity;
  d.minutesLeft = kGuestMinutes;
  d.emulation = 1;
  d.node = 1;
  StartFromDropFileRecord("--caller " + d.realName, d);
}
