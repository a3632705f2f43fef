// Waiting for the state a test needs a program or its line to be in, read
// from the kernel rather than guessed from the time it takes.
#pragma once
#include <string>

// Waits until the program (one thread) is asleep in the kernel: blocked for
// a key, for room on its line or for its next timer (true); false once the
// time is up or it has ended.
bool WaitUntilAsleep(int pid, int timeoutMs);

// Waits until the program has the file at path open and is asleep: between
// its tries for a lock another process holds on it (true); false once the
// time is up or it has ended.
bool WaitUntilWaitingForLock(int pid, const std::string& path, int timeoutMs);

// Waits until the peer of a Unix stream socket has read everything sent on
// fd (true), or the time is up.
bool WaitUntilPeerHasRead(int fd, int timeoutMs);

// Waits until the program on a terminal has read everything typed at it:
// nothing left in the input queue of the terminal named (true), or the time
// is up.
bool WaitUntilTerminalInputRead(const std::string& terminal, int timeoutMs);
