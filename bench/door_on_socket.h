// What the whole-process benchmarks share: a scratch node holding the real
// door and a remote caller's host files, and a program started there on a
// connected socket, as a host starts a door.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// Prints "PROGRAM: why" on standard error and ends the benchmark.
[[noreturn]] void BenchFail(const std::string& why);

// The value a fraction p (0 to 1) of the way through v, nearest rank.
double Percentile(std::vector<double> v, double p);

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes, mode_t mode = 0644);

// What goes into the node besides the door, its QUIPWALL.CFG and a full wall.
struct NodeContents {
  std::string door;        // the program copied in as quipwall
  std::string art;         // a background picture copied in as quipwall.ANS ("": none)
  size_t artBytes = 0;     // > 0: a generated picture of this size in place of `art`
  bool avatarArt = false;  // the generated picture is AVATAR (quipwall.AVT)
  bool avatar = false;     // the caller has an AVATAR terminal
};

// A new directory named after `prefix` (a mkdtemp template's head, such as
// "/tmp/quipnode"), ending in a separator: the door with its files beside it
// and the host's files of Ada Lovelace, handle Countess, at 38400 bps.
std::string MakeNode(const std::string& prefix, const NodeContents& contents);

struct ProgramOnSocket {
  pid_t pid = -1;
  int fd = -1;  // the caller's end of the line
};

// Runs args in dir with a connected socket on descriptor 3 and /dev/null as
// its standard input and output; or, given the name of a pseudo-terminal's
// slave, that terminal (80x25, TERM=xterm) as its controlling terminal and
// standard input and output, as a sysop's console.
ProgramOnSocket StartOnSocket(std::vector<std::string> args, const std::string& dir,
                              const std::string& consoleTty = {});
