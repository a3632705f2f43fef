#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "common/quip_config.h"
#include "test_env.h"

namespace {
// Held while a program copy is open for writing and while forking: a child
// forked then would inherit the copy's descriptor until its own exec, and two
// such children each holding the other's copy could never exec at all ("text
// file busy"). Close-on-exec alone does not help before the exec.
std::mutex forkGuard;
}  // namespace

namespace {
// The argument vector for execv; pointers into binary and args.
std::vector<char*> ArgvOf(const std::string& binary, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// In the child: async-signal-safe calls only.
[[noreturn]] void ExecPrepared(const std::string& dir, const std::string& binary, char* const* argv) {
  if (chdir(dir.c_str()) != 0) _exit(126);
  execv(binary.c_str(), argv);
  _exit(127);
}
}  // namespace

void ExecIn(const std::string& dir, const std::string& binary, const std::vector<std::string>& args) {
  const std::vector<char*> argv = ArgvOf(binary, args);
  ExecPrepared(dir, binary, argv.data());
}

RunningProgram StartProgramOn(const std::string& binary, const std::string& dir, const std::vector<std::string>& args,
                              ProgramFds given, bool catchErrors) {
  // Keys typed at a program that has already ended must not end the test.
  signal(SIGPIPE, SIG_IGN);
  int in[2] = {given.in, -1}, out[2] = {-1, given.out}, err[2] = {-1, -1};
  // Close-on-exec, so that programs started at the same time from other
  // threads do not hold each other's keyboards and outputs open.
  if ((given.in < 0 && pipe2(in, O_CLOEXEC) != 0) || (given.out < 0 && pipe2(out, O_CLOEXEC) != 0))
    return RunningProgram{-1, -1, -1};
  if (catchErrors && pipe2(err, O_CLOEXEC) != 0) return RunningProgram{-1, -1, -1};
  // Everything the child needs is made before the fork: between fork and exec
  // the child of this many-threaded program may only make async-signal-safe
  // calls. An allocation there can wait for ever on a lock another thread held
  // at the fork (the sanitizers' allocator does), and the child, never reaching
  // its exec, then also holds every other test's descriptors open.
  const std::vector<char*> argv = ArgvOf(binary, args);
  pid_t pid;
  {
    std::lock_guard<std::mutex> lock(forkGuard);
    pid = fork();
  }
  if (pid == 0) {
    // Out of the way first, so that no descriptor is overwritten before it
    // has been moved to its place; the copies close at the exec.
    const int childIn = fcntl(in[0], F_DUPFD_CLOEXEC, 10);
    const int childOut = fcntl(out[1], F_DUPFD_CLOEXEC, 10);
    const int childErr = catchErrors ? fcntl(err[1], F_DUPFD_CLOEXEC, 10) : -1;
    const int childPass = given.pass >= 0 ? fcntl(given.pass, F_DUPFD_CLOEXEC, 10) : -1;
    dup2(childIn, 0);
    dup2(childOut, 1);
    if (childErr >= 0) dup2(childErr, 2);
    if (childPass >= 0) {
      dup2(childPass, 3);
    } else {
      close(3);
    }
    ExecPrepared(dir, binary, argv.data());
  }
  if (given.in < 0) close(in[0]);
  if (given.out < 0) {
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
  }
  if (catchErrors) {
    close(err[1]);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
  }
  return RunningProgram{pid, in[1], out[0], err[0]};
}

RunningProgram StartProgram(const std::string& binary, const std::string& dir, const std::vector<std::string>& args,
                            int passFd, bool catchErrors, bool passAsStdio) {
  if (passFd >= 0 && passAsStdio) return StartProgramOn(binary, dir, args, ProgramFds{passFd, passFd, -1}, catchErrors);
  return StartProgramOn(binary, dir, args, ProgramFds{-1, -1, passFd}, catchErrors);
}

void TypeKeys(RunningProgram& p, const std::vector<KeyStep>& steps) {
  for (const KeyStep& s : steps) {
    std::this_thread::sleep_for(std::chrono::milliseconds(s.afterMs));
    if (!s.keys.empty()) { [[maybe_unused]] ssize_t n = write(p.keysFd, s.keys.data(), s.keys.size()); }
  }
}

ProgramRun FinishProgram(RunningProgram& p, int timeoutMs) {
  if (p.keysFd >= 0) close(p.keysFd);
  p.keysFd = -1;
  ProgramRun run{-1, {}, {}};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  auto drain = [&p, &run] {
    char buf[4096];
    ssize_t n;
    while ((n = read(p.outFd, buf, sizeof buf)) > 0) run.output.append(buf, static_cast<size_t>(n));
    if (p.errFd >= 0)
      while ((n = read(p.errFd, buf, sizeof buf)) > 0) run.errors.append(buf, static_cast<size_t>(n));
  };
  for (;;) {
    drain();
    pid_t r = waitpid(p.pid, &status, WNOHANG);
    if (r == p.pid) {
      run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(p.pid, SIGKILL);
      waitpid(p.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  drain();
  if (p.outFd >= 0) close(p.outFd);
  if (p.errFd >= 0) close(p.errFd);
  p.errFd = -1;
  return run;
}

std::string DumpRow(const std::string& dump, int row) {
  std::string s;
  if (dump.size() != 4000) return s;
  for (int c = 0; c < 80; ++c) s += dump[static_cast<size_t>(((row - 1) * 80 + c) * 2)];
  return s;
}

unsigned char DumpAttr(const std::string& dump, int col, int row) {
  if (dump.size() != 4000) return 0;
  return static_cast<unsigned char>(dump[static_cast<size_t>(((row - 1) * 80 + (col - 1)) * 2 + 1)]);
}

bool WaitForDumpRow(const std::string& dumpPath, int row, const std::string& text, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (DumpRow(ReadFile(dumpPath), row).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool WaitForDumpAttr(const std::string& dumpPath, int col, int row, unsigned char attr, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (DumpAttr(ReadFile(dumpPath), col, row) == attr) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool TypeWhenShown(RunningProgram& p, const std::string& dumpPath, int row, const std::string& text,
                   const std::string& keys, int timeoutMs) {
  if (!WaitForDumpRow(dumpPath, row, text, timeoutMs)) return false;
  TypeKeys(p, {{0, keys}});
  return true;
}

bool ChooseHandleOnKeyboard(RunningProgram& p, const std::string& dumpPath, int timeoutMs) {
  TypeKeys(p, {{0, std::string("\0M", 2)}});
  // The chosen item is bright white on blue, from its first column.
  if (!WaitForDumpAttr(dumpPath, 17, 23, 0x1F, timeoutMs)) return false;
  TypeKeys(p, {{0, "\r"}});
  return true;
}

bool WaitForDumpRowOrEnd(const RunningProgram& p, const std::string& dumpPath, int row, const std::string& text,
                         int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (DumpRow(ReadFile(dumpPath), row).find(text) != std::string::npos) return true;
    // WNOWAIT leaves the ended program for FinishProgram to reap.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(p.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == p.pid)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

nodefiles::Settings RemoteCallerSettings() {
  nodefiles::Settings s;
  std::string error;
  if (!nodefiles::Set(s, "speed", "38400", error) || !nodefiles::Set(s, "name", "Ada Lovelace", error) ||
      !nodefiles::Set(s, "handle", "Countess", error))
    ADD_FAILURE() << error;
  return s;
}

void CopyProgram(const std::string& binary, const std::string& path) {
  // No program may be started from another thread while the copy is open for
  // writing (see forkGuard).
  const std::string image = ReadFile(binary);
  std::lock_guard<std::mutex> lock(forkGuard);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0 || write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size())) ADD_FAILURE() << path;
  if (fd >= 0) close(fd);
}

std::string MakeDoorDir(const std::string& binary, bool withConfig, const std::string& backgroundsDir) {
  std::string dir = MakeScratchDir();
  std::string name = binary.substr(binary.find_last_of('/') + 1);
  CopyProgram(binary, dir + name);
  if (withConfig) WriteFile(dir + "QUIPWALL.CFG", FormatDoorConfig(DefaultDoorConfig()));
  if (!backgroundsDir.empty())
    for (const char* ext : {".ANS", ".AVT", ".ASC"}) {
      const std::string file = "quipwall" + std::string(ext);
      if (access((backgroundsDir + file).c_str(), R_OK) != 0) ADD_FAILURE() << "no " << backgroundsDir << file;
      WriteFile(dir + file, ReadFile(backgroundsDir + file));
    }
  return dir;
}

std::string MakeNodeDir(const std::string& binary, bool withConfig, const nodefiles::Settings& settings,
                        const std::string& backgroundsDir) {
  const std::string dir = MakeDoorDir(binary, withConfig, backgroundsDir);
  std::string error;
  if (!nodefiles::WriteNode(dir, settings, error)) ADD_FAILURE() << error;
  return dir;
}
