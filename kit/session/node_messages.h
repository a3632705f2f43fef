// Messages left for this node by other nodes (NODE<n>.RA).
#pragma once

struct HostSession;

// Shows the pending messages (a Ctrl-A in one waits for Enter) and deletes
// the file; run at every clear screen, through the services the session
// gives the output layer.
void ShowNodeMessages(const HostSession& host);
