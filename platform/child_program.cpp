#include "platform/child_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "platform/clock.h"
#include "platform/console_view.h"
#include "platform/file_descriptor.h"
#include "platform/hostfs.h"
#include "platform/input_epoch.h"
#include "platform/link.h"
#include "platform/wait.h"

namespace {

bool NamesDirectory(const std::string& program) {
  return program.find_first_of("/\\") != std::string::npos || (program.size() >= 2 && program[1] == ':');
}

// Descriptors above the standard three belong to this program (the caller's
// connection, host files, the signal pipe); none is handed on.
void CloseOnExecAbove2() {
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  long max = sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  for (int fd = 3; fd < max; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartChild(const char* path, char* const* argv, bool search, bool stdioToNull, int errorFd) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) sigaction(s, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // With the caller on standard input and output, the program must not talk
  // to the caller: it gets no terminal at all, as a DOS program run from a
  // door only ever reaches the local console.
  if (stdioToNull) {
    int nul = open("/dev/null", O_RDWR);
    if (nul >= 0) {
      dup2(nul, STDIN_FILENO);
      dup2(nul, STDOUT_FILENO);
      // A forked child about to exec: no destructor of ours runs here.
      if (nul > STDERR_FILENO) close(nul);
    }
  }
  CloseOnExecAbove2();
  if (search) {
    execvp(path, argv);
  } else {
    execv(path, argv);
  }
  int err = errno;
  [[maybe_unused]] ssize_t n = write(errorFd, &err, sizeof err);
  _exit(127);
}

// Starts the program and waits for its end; 0, or the errno of a failed start.
int ForkAndWait(const std::string& path, std::vector<char*>& argv, bool search, bool stdioToNull) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  FileDescriptor errorIn(ends[0]), errorOut(ends[1]);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) StartChild(path.c_str(), argv.data(), search, stdioToNull, errorOut.fd);
  int startError = pid < 0 ? errno : 0;
  // Closed now, not at the end: while this copy is open the read below would
  // never see the pipe close at the child's exec.
  errorOut.Close();
  if (pid > 0) {
    // The pipe closes at a successful exec; a failed one sends its errno.
    int err = 0;
    ssize_t n;
    while ((n = read(errorIn.fd, &err, sizeof err)) < 0 && errno == EINTR) {}
    if (n == static_cast<ssize_t>(sizeof err)) startError = err;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }
  return startError;
}

}  // namespace

bool RunChildProgram(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty()) {
    errno = ENOENT;
    return false;
  }
  const bool search = !NamesDirectory(program);
  std::vector<std::string> words{search ? program : HostNativePath(program)};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // Hand over: what is pending goes out first, then the terminal is put back
  // into its ordinary state for the program.
  PlatformBeforeWait();
  const bool view = ConsoleViewActive();
  if (view) ConsoleViewStop();
  const bool stdioToNull = LinkUsesStdio();
  // The interrupt and quit keys reach the whole foreground group: they are
  // meant for the program, not for ending this one.
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  const auto began = std::chrono::steady_clock::now();
  const int startError = ForkAndWait(words[0], argv, search, stdioToNull);
  const auto took = std::chrono::steady_clock::now() - began;

  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  if (view) ConsoleViewStart();
  // Anything may have come in meanwhile.
  MarkMayHaveInput();
  ClockAdvanceMs(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));

  errno = startError;
  return startError == 0;
}
