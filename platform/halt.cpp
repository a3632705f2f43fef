#include "platform/halt.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" char __executable_start;  // set by the linker: first byte of the program image

ExitStatus ProgramExit{0, false, 0, 0};

namespace {
ExitProc exitProc = nullptr;
bool halting = false;
std::vector<void (*)()>& Teardown() {
  static std::vector<void (*)()> steps;
  return steps;
}

[[noreturn]] void Finish() {
  for (auto step : Teardown()) step();
  std::fflush(nullptr);
  std::_Exit(ProgramExit.code);
}
}  // namespace

ExitProc SetExitProc(ExitProc proc) {
  ExitProc old = exitProc;
  exitProc = proc;
  return old;
}

void AddPlatformTeardown(void (*step)()) { Teardown().push_back(step); }

void Halt(int code) {
  ProgramExit.code = code;
  if (halting) Finish();  // a halt inside the exit procedure ends at once
  halting = true;
  if (exitProc) {
    ExitProc proc = exitProc;
    exitProc = nullptr;
    proc();
  }
  Finish();
}

void HaltRearm() {
  halting = false;
  ProgramExit = ExitStatus{0, false, 0, 0};
}

void RunErrorAt(int code, const void* where) {
  uintptr_t rel = reinterpret_cast<uintptr_t>(where) - reinterpret_cast<uintptr_t>(&__executable_start);
  ProgramExit.errorAt = true;
  ProgramExit.segment = static_cast<uint16_t>(rel >> 16);
  ProgramExit.offset = static_cast<uint16_t>(rel);
  Halt(code);
}

void RunError(int code) { RunErrorAt(code, __builtin_return_address(0)); }

int DosErrorFromErrno(int err, bool writing) {
  switch (err) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
      return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kErrAccessDenied;
    case EBADF:
      return kErrFileNotOpen;
    default:
      return writing ? kErrDiskWrite : kErrDiskRead;
  }
}
