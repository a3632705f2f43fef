// The caller's end of a door's line (a socket or a pseudo-terminal's master),
// read and typed on by a test.
#pragma once
#include <string>

struct Caller {
  int fd;
  std::string received;

  // Reads until `text` has arrived (true) or the time is up or the line closed.
  bool WaitFor(const std::string& text, int timeoutMs);
  // False once the line has closed.
  bool ReadSome(int waitMs);
  void Type(const std::string& keys);
  // Waits until the door lets go of the line.
  bool WaitForClose(int timeoutMs);
  // On the wall screen with QUIT chosen: Right (to HANDLE), then Enter, a
  // moment apart as a caller types them.
  void ChooseHandle();
};
