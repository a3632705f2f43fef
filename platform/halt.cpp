#include "platform/halt.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" char __executable_start;  // set by the linker: first byte of the program image

ExitStatus ProgramExit{0, false, 0, 0};

namespace {

// How the program ends: the exit procedure still to run, whether an end is
// under way (a halt inside it ends at once), and the platform's own steps
// after it, in the order they were added.
struct HaltRec {
  ExitProc exitProc = nullptr;
  bool underWay = false;
  std::vector<void (*)()> teardown;
};
HaltRec HaltState;

[[noreturn]] void Finish() {
  for (auto step : HaltState.teardown) step();
  std::fflush(nullptr);
  std::_Exit(ProgramExit.code);
}
}  // namespace

ExitProc SetExitProc(ExitProc proc) {
  ExitProc old = HaltState.exitProc;
  HaltState.exitProc = proc;
  return old;
}

void AddPlatformTeardown(void (*step)()) { HaltState.teardown.push_back(step); }

void Halt(int code) {
  ProgramExit.code = code;
  if (HaltState.underWay) Finish();  // a halt inside the exit procedure ends at once
  HaltState.underWay = true;
  if (HaltState.exitProc) {
    ExitProc proc = HaltState.exitProc;
    HaltState.exitProc = nullptr;
    proc();
  }
  Finish();
}

void HaltRearm() {
  HaltState.underWay = false;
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
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kErrAccessDenied;
    case EBADF: return kErrFileNotOpen;
    default: return writing ? kErrDiskWrite : kErrDiskRead;
  }
}
