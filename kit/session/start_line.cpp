/*
 * Composes one log line from the exit record, the node number and the link, so the caller's record
 * and LocalMode must be filled in before it runs.
 */
#include "kit/session/start_line.h"

#include <string>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/kit_log.h"
#include "platform/link.h"

void LogSessionStart() {
  if (ThisHost().info.Host.HostLog) return;
  std::string line =
      "Session for " + ExitInfoString(exitinfo::kCallerName) + " on node " + NumToText(ThisHost().info.NodeNumber);
  if (ThisHost().info.LocalMode) {
    line += ", local";
  } else {
    const std::string address = LinkCallerAddress(ThisHost().com.link);
    if (!address.empty()) line += " from " + address;
  }
  DoorLog(line);
}
