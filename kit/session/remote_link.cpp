/*
 * Starts the remote caller's link on the session's port and reports a failed start on the console.
 */
#include "kit/session/remote_link.h"

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/output/output_channel.h"
#include "kit/session/failure_report.h"

void OpenRemoteLink() {
  if (ThisHost().info.LocalMode || ExitInfoString(exitinfo::kCallerName).empty()) return;
  // ComNumber counts from one, ComPort from zero: 1 becomes 0.
  ThisHost().com.ComPort = static_cast<uint16_t>(ThisHost().info.ComNumber - 1);
  const ComInitResult link = ComInit();
  if (!link.ok) {
    DoorFailureLine("Unable to initialize fossil driver!!");
    WriteText("\x07\x07\x07");
    DoorFailureNote(link.failureNote);
    DoorFailureEnd();
  }
}
