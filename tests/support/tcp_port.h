// Real TCP connections on the loopback address for tests.
#pragma once

// A TCP port nobody listens on just now.
int FreePort();
// A connection to the port, tried until timeoutMs has passed; -1 without one.
int ConnectLoopback(int port, int timeoutMs);
