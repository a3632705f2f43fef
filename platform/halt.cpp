/*
 * Ends the process in a fixed order: exit code recorded, exit handler, teardown steps, stdio
 * flush, immediate exit. The run-time error calls note a location first and then take the same
 * path through Halt. A handler that halts again goes straight to the teardown steps.
 */
#include "platform/halt.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

extern "C" char __executable_start;  // set by the linker: first byte of the program image

namespace {

[[noreturn]] void Finish() {
  for (const TeardownStep& step : ProcessEnd.teardown) step.run(step.user);
  // _Exit runs no atexit handlers or static destructors and need not flush stdio, so buffered
  // output is written out here.
  std::fflush(nullptr);
  std::_Exit(ProcessEnd.status.code);
}
}  // namespace

ProgramExitHandler AtProgramExit(ProgramExitHandler handler) {
  ProgramExitHandler old = ProcessEnd.exitHandler;
  ProcessEnd.exitHandler = handler;
  return old;
}

void AddPlatformTeardown(TeardownStep step) {
  if (step.run != nullptr) ProcessEnd.teardown.push_back(step);
}

void Halt(int code) {
  ProgramExit.code = code;
  if (ProcessEnd.underWay) Finish();  // a halt inside the exit handler ends at once
  ProcessEnd.underWay = true;
  if (ProcessEnd.exitHandler) {
    ProgramExitHandler handler = ProcessEnd.exitHandler;
    ProcessEnd.exitHandler = nullptr;
    handler();
  }
  Finish();
}

void HaltRearm() {
  ProcessEnd.underWay = false;
  ProgramExit = ExitStatus{0, false, 0, 0};
}

void FailWithRunTimeErrorAt(int code, const void* where) {
  // Measured from the start of the image, the location does not depend on the load address; a
  // distance of 0x12345 becomes segment 0x0001, offset 0x2345.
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
