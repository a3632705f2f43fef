#include "platform/halt.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" char __executable_start;  // set by the linker: first byte of the program image

namespace {

// How the program ends: the exit status, the exit handler still to run,
// whether an end is under way (a halt inside it ends at once), and the
// platform's own steps after it, in the order they were added. Every end
// reaches it, from wherever the program is, so it is the process's one.
struct ProgramEnd {
  ExitStatus status{0, false, 0, 0};
  ProgramExitHandler exitHandler = nullptr;
  bool underWay = false;
  std::vector<TeardownStep> teardown;
};
ProgramEnd HaltState;

[[noreturn]] void Finish() {
  for (const TeardownStep& step : HaltState.teardown) step.run(step.user);
  std::fflush(nullptr);
  std::_Exit(HaltState.status.code);
}
}  // namespace

ExitStatus& ProgramExit = HaltState.status;

ProgramExitHandler AtProgramExit(ProgramExitHandler handler) {
  ProgramExitHandler old = HaltState.exitHandler;
  HaltState.exitHandler = handler;
  return old;
}

void AddPlatformTeardown(TeardownStep step) {
  if (step.run != nullptr) HaltState.teardown.push_back(step);
}

void Halt(int code) {
  ProgramExit.code = code;
  if (HaltState.underWay) Finish();  // a halt inside the exit handler ends at once
  HaltState.underWay = true;
  if (HaltState.exitHandler) {
    ProgramExitHandler handler = HaltState.exitHandler;
    HaltState.exitHandler = nullptr;
    handler();
  }
  Finish();
}

void HaltRearm() {
  HaltState.underWay = false;
  ProgramExit = ExitStatus{0, false, 0, 0};
}

void FailWithRunTimeErrorAt(int code, const void* where) {
  uintptr_t rel = reinterpret_cast<uintptr_t>(where) - reinterpret_cast<uintptr_t>(&__executable_start);
  ProgramExit.errorAt = true;
  ProgramExit.segment = static_cast<uint16_t>(rel >> 16);
  ProgramExit.offset = static_cast<uint16_t>(rel);
  Halt(code);
}

void FailWithRunTimeError(int code) { FailWithRunTimeErrorAt(code, __builtin_return_address(0)); }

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
