/*
 * Works through the options both programs share and settles which directory holds the program's
 * own files. ProgramOptions runs first: it stores a checked --home in CommandLine.HomeDir and
 * closes the gap in argv, so later parsing sees only what is left. ProgramHomeDir reads that field
 * afterwards, gathers the facts from the disk and leaves the decision to ChooseHomeDir, which
 * touches no files. Mistakes end in CommandLineError, which does not return, so the code after a
 * check can rely on it.
 */
#include "platform/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/halt.h"
#include "platform/hostfs.h"
#include "platform/path_text.h"

#ifndef QUIP_INSTALL_BINDIR
#define QUIP_INSTALL_BINDIR ""
#endif
#ifndef QUIP_VERSION
#define QUIP_VERSION "unknown"
#endif

namespace {

// DIR as an absolute directory name ending in '/', or a command-line error.
std::string HomeDirectory(const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) CommandLineError("--home " + dir + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) CommandLineError("--home " + dir + ": not a directory");
  // The program keeps its wall and its settings there.
  if (access(dir.c_str(), R_OK | W_OK | X_OK) != 0) CommandLineError("--home " + dir + ": " + std::strerror(errno));
  // An empty name has already failed in stat, so front() has a character to read.
  std::string text = LexicallyNormal(dir.front() == '/' ? dir : JoinPath(HostCurrentDir(), dir));
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

}  // namespace

void CommandLineError(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n", CommandLine.Program, problem.c_str());
  Halt(kCommandLineExitCode);
}

int TakeOptionValue(int argc, char** argv, int i, const char* name, const char* what, std::string& value) {
  const char* a = argv[i];
  const size_t n = std::strlen(name);
  if (std::strncmp(a, name, n) != 0) return 0;
  int used;
  // The character after the name decides: for "--home", '=' takes one argument, the end of the
  // string takes two, and "--homely" is not a match.
  if (a[n] == '=') {
    value = a + n + 1;
    used = 1;
  } else if (a[n] == '\0') {
    if (i + 1 >= argc) CommandLineError(std::string(name) + " needs " + what);
    value = argv[i + 1];
    used = 2;
  } else {
    return 0;  // another option that begins the same way
  }
  // Catches both "--home=" and an empty word after "--home".
  if (value.empty()) CommandLineError(std::string(name) + " needs " + what);
  return used;
}

std::string ChooseHomeDir(const std::string& given, const std::string& programDir, const std::string& installedBinDir,
                          bool settingsBesideProgram, bool packageDataDirThere) {
  if (!given.empty()) return given;
  if (!installedBinDir.empty() && programDir == installedBinDir && !settingsBesideProgram && packageDataDirThere)
    return kPackageDataDir;
  return programDir;
}

std::string ProgramHomeDir() {
  const std::string path = HostProgramPath();
  const size_t slash = path.find_last_of('/');
  const std::string programDir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  // The bin directory is looked through only for an installed program.
  bool settings = true, packageDir = false;
  // Compared as text, and programDir keeps its final '/', so the install directory must be spelled
  // with one too. Without a match, settings stays true and the program's directory is chosen.
  if (programDir == QUIP_INSTALL_BINDIR) {
    settings = !HostFindName(programDir + CommandLine.SettingsFile).empty();
    struct stat st {};
    packageDir = stat(kPackageDataDir, &st) == 0 && S_ISDIR(st.st_mode);
  }
  return ChooseHomeDir(CommandLine.HomeDir, programDir, QUIP_INSTALL_BINDIR, settings, packageDir);
}

void DropArguments(int& argc, char** argv, int from, int count) {
  // The bound includes argv[argc], so the closing null moves down too: with argc 4, from 1 and
  // count 2, argv[3] and argv[4] land in 1 and 2, and argc becomes 2.
  for (int i = from; i + count <= argc; ++i) argv[i] = argv[i + count];
  argc -= count;
}

void ProgramOptions(int& argc, char** argv) {
  // No step here: after a removal the next argument already sits at i. A repeated --home replaces
  // the earlier one.
  for (int i = 1; i < argc;) {
    const char* a = argv[i];
    if (std::strcmp(a, "--") == 0) break;  // the rest are words, not options
    if (std::strcmp(a, "--help") == 0) {
      std::fputs(CommandLine.Usage, stdout);
      Halt(0);
    }
    if (std::strcmp(a, "--version") == 0) {
      std::printf("%s (QuipWall) %s\n", CommandLine.Program, QUIP_VERSION);
      Halt(0);
    }
    std::string dir;
    if (int used = TakeOptionValue(argc, argv, i, "--home", "a directory", dir)) {
      CommandLine.HomeDir = HomeDirectory(dir);
      DropArguments(argc, argv, i, used);
      continue;
    }
    ++i;
  }
}
