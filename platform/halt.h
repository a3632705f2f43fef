// Ending the program. Every end goes through Halt: the installed exit
// handler (the kit's) runs once, then the platform puts the
// sysop's terminal back, writes the last screen dump and exits with the code.
// A run-time error is a halt with a DOS run-time error number and the place in
// the program where it happened, shown as segment:offset.
#pragma once
#include <cstdint>
#include <vector>

// DOS run-time error numbers used by the program.
enum RunTimeErrorCode : int {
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
extern ExitStatus& ProgramExit;

using ProgramExitHandler = void (*)();
// Installs the handler every end runs first (there is one at a time) and
// returns the one it replaces.
ProgramExitHandler AtProgramExit(ProgramExitHandler handler);

// Platform clean-up that must run after the exit handler (the terminal, the
// screen dump); registered by the platform's own modules, run in the order
// they were added, each given its user pointer.
struct TeardownStep {
  void* user = nullptr;
  void (*run)(void* user) = nullptr;
};
void AddPlatformTeardown(TeardownStep step);

// How the program ends: the exit status, the exit handler still to run,
// whether an end is under way (a halt inside it ends at once), and the
// platform's own steps after it, in the order they were added. Every end
// reaches it, from wherever the program is: the process's own
// (platform/this_process.cpp).
struct ProgramEnd {
  ExitStatus status{0, false, 0, 0};
  ProgramExitHandler exitHandler = nullptr;
  bool underWay = false;
  std::vector<TeardownStep> teardown;
};
extern ProgramEnd& ProcessEnd;

[[noreturn]] void Halt(int code);

// For a harness that catches an end (its exit handler does not return) and
// goes on: the next Halt runs the exit handler again.
void HaltRearm();
// Ends the program as "run-time error N at SSSS:OOOO" reports it; the
// location is taken from the caller's return address.
[[noreturn]] void FailWithRunTimeError(int code);
[[noreturn]] void FailWithRunTimeErrorAt(int code, const void* where);

// DOS run-time error number for an errno of a failed open, read or write.
int DosErrorFromErrno(int err, bool writing);
