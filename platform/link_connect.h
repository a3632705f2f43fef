// A TCP connection the door makes itself, to a host that listens on a port
// for its doors rather than lending them the caller's socket.
#pragma once
#include <string>

#include "platform/file_descriptor.h"

// How long a connection may take before the address counts as unreachable.
constexpr int kConnectTimeoutMs = 5000;

// Splits "HOST:PORT" ("[v6 address]:PORT" for an IPv6 one): false when it is
// not of that form or the port is not 1-65535.
bool SplitHostPort(const std::string& text, std::string& host, std::string& port);

// A connected stream socket to HOST:PORT, each of its addresses tried in turn
// within timeoutMs in all; without one, fault says why ("connection
// refused", "no answer within 5 seconds", the resolver's reason).
FileDescriptor ConnectStream(const std::string& hostPort, int timeoutMs, std::string& fault);
