// The log's line for the start of a session the door keeps its own log for
// (no Remote Access host: the host's log is the host's, in its own form).
#pragma once

// "Session for NAME on node N", with " from ADDRESS" where the link knows
// where the caller is (a TCP peer, SSH_CLIENT). Nothing under a Remote
// Access host.
void LogSessionStart();
