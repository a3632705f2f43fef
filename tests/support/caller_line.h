// The caller's end of a door's line (a socket or a pseudo-terminal's master),
// read and typed on by a test.
#pragma once
#include <cstddef>
#include <string>

#include "safety_net.h"

struct Caller {
  int fd;
  std::string received;

  // Reads until `text` has arrived (true) or the time is up or the line closed.
  bool WaitFor(const std::string& text, int timeoutMs);
  // False once the line has closed.
  bool ReadSome(int waitMs);
  // As WaitFor, for `text` arriving at or after offset `from` of received.
  bool WaitForNew(size_t from, const std::string& text, int timeoutMs);
  void Type(const std::string& keys);
  // Waits until the door lets go of the line.
  bool WaitForClose(int timeoutMs);
  // On the wall screen: Right, and back once the menu shows `label` (the
  // item's word) chosen.
  void MoveRight(const std::string& label);
  // On the wall screen with QUIT chosen: Right (to HANDLE), then Enter once
  // the menu shows HANDLE chosen.
  void ChooseHandle();
};
