// The kit started in one process without host files, for the fuzz targets
// and the benchmarks: a remote caller on the given link, the door's home (and
// start and system directory) at dir, the exit record with plenty of time,
// no status line, the text channel bound. The clock, the idle hook and the
// exit handler are the caller's to choose.
#pragma once
#include <string>

#include "kit/link/com.h"

void HarnessSessionStart(const std::string& dir, LinkHandle link, bool ansi, bool avatar);

// A link that is always up, never has input and takes all output at once,
// throwing it away; a test or benchmark sets its own send (or any other step).
LinkDriver SilentLinkDriver();
// A record for a driver of the test's own.
LinkHandle LinkOfDriver(const LinkDriver* driver);
