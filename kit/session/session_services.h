// Joins the layers below to a session: the output layer is given the
// session's key input with its checks, the run-command code, the status line
// and the node messages (kit/output/session_above.h), as callbacks that carry
// the session. KitStartup does it for the session this process runs; so does
// whatever starts a session without KitStartup (the tests).
#pragma once

struct Session;

void ConnectOutputToSession(Session& session);
// The output layer goes back to its harmless services (no key, no checks).
void DisconnectOutputFromSession();
