// Runs a real program of ours as a sysop would: in a directory, with keys
// typed on its standard input over time, and its screen dumped to a file.
#pragma once
#include <string>
#include <vector>

#include "safety_net.h"
#include "tools/node_files.h"

struct KeyStep {
  int afterMs;       // pause before these keys
  std::string keys;  // bytes as key codes (00h + scan code for extended keys)
};

struct ProgramRun {
  int exitCode;        // -1 when it did not end by itself in time
  std::string output;  // its standard output
  std::string errors;  // its standard error, when it was caught
};

struct RunningProgram {
  int pid;
  int keysFd;
  int outFd;
  int errFd = -1;
};

// In a child after fork: changes to dir and runs binary with args; exit code
// 126 or 127 when that fails.
[[noreturn]] void ExecIn(const std::string& dir, const std::string& binary, const std::vector<std::string>& args);

// passFd, when given, is handed to the program as descriptor 3 (a caller's
// connection inherited from the host), or with passAsStdio as its standard
// input and output, the way inetd starts a program; otherwise descriptor 3
// is not open. With catchErrors its standard error is caught too (else it
// is the test's).
RunningProgram StartProgram(const std::string& binary, const std::string& dir, const std::vector<std::string>& args,
                            int passFd = -1, bool catchErrors = false, bool passAsStdio = false);
// The same with the test's own descriptors as the program's standard input
// and output (-1: a pipe of the harness, as above; keysFd or outFd is then
// -1 in the result for the one the test gave).
struct ProgramFds {
  int in = -1;
  int out = -1;
  int pass = -1;
};
RunningProgram StartProgramOn(const std::string& binary, const std::string& dir, const std::vector<std::string>& args,
                              ProgramFds given, bool catchErrors = false);
void TypeKeys(RunningProgram& p, const std::vector<KeyStep>& steps);
// Closes its keyboard and waits up to timeoutMs for the end.
ProgramRun FinishProgram(RunningProgram& p, int timeoutMs);

// The text of one row (1-25) of a 4000-byte screen dump.
std::string DumpRow(const std::string& dump, int row);
unsigned char DumpAttr(const std::string& dump, int col, int row);
// Waits until the dump file exists and shows `text` somewhere on `row`.
bool WaitForDumpRow(const std::string& dumpPath, int row, const std::string& text, int timeoutMs);

// Waits until the dump's cell (col, row) has the attribute.
bool WaitForDumpAttr(const std::string& dumpPath, int col, int row, unsigned char attr, int timeoutMs);
// Waits until the dump shows `text` on `row`, then types keys; false (and no
// keys) when it never did within timeoutMs.
bool TypeWhenShown(RunningProgram& p, const std::string& dumpPath, int row, const std::string& text,
                   const std::string& keys, int timeoutMs);
// On the wall screen with QUIT chosen: Right on the keyboard, then Enter
// once the dump shows HANDLE chosen; false (and no Enter) when it never did.
bool ChooseHandleOnKeyboard(RunningProgram& p, const std::string& dumpPath, int timeoutMs = kSafetyNetMs);
// Waits until the dump shows `text` on `row` (true) or the program has ended
// (false), without reaping it.
bool WaitForDumpRowOrEnd(const RunningProgram& p, const std::string& dumpPath, int row, const std::string& text,
                         int timeoutMs);

// Copies a program to path, executable (kept from being started while the
// copy is open for writing, see run_program.cpp).
void CopyProgram(const std::string& binary, const std::string& path);

// A scratch node directory holding a copy of the binary (so that its home
// directory is the node), the default QUIPWALL.CFG unless withConfig is
// false, and the host's files for a caller (a local one by default) on node 1
// of a multi-line host whose system directory is the node; the host logs to
// QUIPWALL.LOG there. With a backgroundsDir (ending in a separator), the
// wall's background screens quipwall.ANS, .AVT and .ASC are copied from it
// beside the binary; by default there are none and the wall has no picture.
// The door's own directory alone: the copy of the binary, QUIPWALL.CFG unless
// withConfig is false, and the backgrounds as for MakeNodeDir; no host files.
std::string MakeDoorDir(const std::string& binary, bool withConfig = true, const std::string& backgroundsDir = "");
// The remote caller of the socket tests: Ada Lovelace, handle Countess, at 38400 bps.
nodefiles::Settings RemoteCallerSettings();

std::string MakeNodeDir(const std::string& binary, bool withConfig = true, const nodefiles::Settings& settings = {},
                        const std::string& backgroundsDir = "");
