// Ending the program. Every end goes through Halt: the installed exit
// procedure (the kit's exit handler) runs once, then the platform puts the
// sysop's terminal back, writes the last screen dump and exits with the code.
// A run-time error is a halt with a DOS run-time error number and the place in
// the program where it happened, shown as segment:offset.
#pragma once
#include <cstdint>

// DOS run-time error numbers used by the program.
enum RunErrorCode : int {
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrAccessDenied = 5,
  kErrDiskRead = 100,
  kErrDiskWrite = 101,
  kErrFileNotOpen = 103,
  kErrInvalidNumber = 106,
  kErrRangeCheck = 201,
  kErrProgramming = 255,
};

struct ExitStatus {
  int code;          // exit code the program ends with
  bool errorAt;      // a run-time error with a location
  uint16_t segment;  // location of the fault, as SSSS:OOOO
  uint16_t offset;
};
extern ExitStatus ProgramExit;

using ExitProc = void (*)();
// Installs the exit procedure and returns the one it replaces.
ExitProc SetExitProc(ExitProc proc);

// Platform clean-up that must run after the exit procedure (the terminal, the
// screen dump); registered by the platform's own modules.
void AddPlatformTeardown(void (*step)());

[[noreturn]] void Halt(int code);

// For a harness that catches an end (its exit procedure does not return) and
// goes on: the next Halt runs the exit procedure again.
void HaltRearm();
// The location is taken from the caller's return address.
[[noreturn]] void RunError(int code);
[[noreturn]] void RunErrorAt(int code, const void* where);

// DOS run-time error number for an errno of a failed open, read or write.
int DosErrorFromErrno(int err, bool writing);
