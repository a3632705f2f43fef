// The command line of both programs. Each program names itself and what it
// accepts in CommandLine, takes --help, --version and --home DIR with
// ProgramOptions, and leaves the rest to PlatformStart (--screen-dump, the
// link options). A mistake on the command line is one line on standard error
// and exit code 2, before anything is opened or written.
#pragma once
#include <string>

struct ProgramCommandLine {
  const char* Program = "";    // the name in messages: "quipwall"
  const char* Usage = "";      // what --help prints
  bool TakesLink = false;      // accepts --socket, --telnet, --device, --stdio
  bool TakesArguments = true;  // words that are no option (the door's node number)
  std::string HomeDir;         // --home DIR: absolute, with a trailing '/'; empty when not given
  // The settings file both programs keep in the data directory: beside an
  // installed program it makes that directory the data directory.
  const char* SettingsFile = "QUIPWALL.CFG";
};
// The process's own (platform/this_process.cpp).
extern ProgramCommandLine& CommandLine;

// The exit code of a bad command line.
constexpr int kCommandLineExitCode = 2;

// "PROGRAM: problem" on standard error, then the program ends with exit code 2.
[[noreturn]] void CommandLineError(const std::string& problem);

// The value of option `name` at argv[i], given as "--name VALUE" or
// "--name=VALUE": returns the number of arguments used (0 when argv[i] is
// not this option). A missing or empty value is a command-line error that
// says what the option wants (`what`, e.g. "a descriptor number").
int TakeOptionValue(int argc, char** argv, int i, const char* name, const char* what, std::string& value);

// --help and --version print and end the program with exit code 0; --home
// DIR (an existing directory) goes into CommandLine.HomeDir. These options
// are taken off argv; everything else is left for PlatformStart.
void ProgramOptions(int& argc, char** argv);

// The directory the program keeps its own files in, with a trailing '/':
// --home DIR; else the directory of the program file, unless that is the
// directory the program was installed to, holding no settings file, and the
// package's data directory is there: then that one, so that an installed
// program never writes beside itself.
std::string ProgramHomeDir();

// The package's data directory.
constexpr const char* kPackageDataDir = "/var/lib/quipwall/";

// The choice ProgramHomeDir makes, given what it found.
std::string ChooseHomeDir(const std::string& given, const std::string& programDir, const std::string& installedBinDir,
                          bool settingsBesideProgram, bool packageDataDirThere);

// Takes argv[from] out of argv (count arguments).
void DropArguments(int& argc, char** argv, int from, int count);
