/*
 * Builds a scratch directory that a door can run in, starts programs there on one end of a socket
 * pair, and picks percentiles out of measured times. MakeNode comes first, since the directory it
 * returns is where StartOnSocket runs the program. The caller then owns the descriptor, the child
 * process and the directory. A setup step that fails in the parent ends the whole benchmark
 * through BenchFail.
 */
#include "door_on_socket.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "door/wall_store.h"
#include "sample_data.h"
#include "tools/node_files.h"

void BenchFail(const std::string& why) {
  // The program's own name, kept by the C library: nothing to set up.
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
  std::exit(1);
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  // Adding 0.5 before the cut rounds to the nearest index: for 320 values and p = 0.99, 316.31
  // gives index 316, with three larger values above it. v must not be empty.
  const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes, mode_t mode) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  if (!f) BenchFail("cannot write " + path);
  // A stream creates files without execute permission, which the copied door needs.
  chmod(path.c_str(), mode);
}

std::string MakeNode(const std::string& prefix, const NodeContents& contents) {
  std::string tmpl = prefix + ".XXXXXX";
  if (!mkdtemp(tmpl.data())) BenchFail("mkdtemp");
  const std::string dir = tmpl + "/";
  WriteAll(dir + "quipwall", ReadAll(contents.door), 0755);
  const DoorConfig cfg = DefaultDoorConfig();
  WriteAll(dir + kConfigFileName, FormatDoorConfig(cfg));
  WriteAll(dir + kWallFileName, FormatWall(SampleWall(cfg)));
  // A generated picture wins over contents.art; a path that cannot be read leaves the node without
  // a picture.
  if (contents.artBytes > 0 && contents.avatarArt) {
    WriteAll(dir + "quipwall.AVT", SampleAvatarArt(contents.artBytes));
  } else if (contents.artBytes > 0) {
    WriteAll(dir + "quipwall.ANS", SampleAnsiArt(contents.artBytes));
  } else if (!contents.art.empty() && access(contents.art.c_str(), R_OK) == 0) {
    WriteAll(dir + "quipwall.ANS", ReadAll(contents.art));
  }
  nodefiles::Settings s;
  std::string error;
  const bool ok = nodefiles::Set(s, "speed", "38400", error) && nodefiles::Set(s, "name", "Ada Lovelace", error) &&
                  nodefiles::Set(s, "handle", "Countess", error) &&
                  nodefiles::Set(s, "avatar", contents.avatar ? "1" : "0", error) &&
                  nodefiles::WriteNode(dir, s, error);
  if (!ok) BenchFail(error);
  return dir;
}

ProgramOnSocket StartOnSocket(std::vector<std::string> args, const std::string& dir, const std::string& consoleTty) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) BenchFail("socketpair");
  ProgramOnSocket p;
  p.pid = fork();
  if (p.pid == 0) {
    if (consoleTty.empty()) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
    } else {
      // Only a session leader can take a controlling terminal, so this must come before TIOCSCTTY.
      setsid();
      const int tty = open(consoleTty.c_str(), O_RDWR);
      if (tty < 0) _exit(126);
      const winsize size{25, 80, 0, 0};
      ioctl(tty, TIOCSCTTY, 0);
      ioctl(tty, TIOCSWINSZ, &size);
      dup2(tty, 0);
      dup2(tty, 1);
      setenv("TERM", "xterm", 1);
    }
    // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
    // cleared by hand; otherwise the copy on 3 starts without it.
    if (sv[1] == 3) {
      fcntl(3, F_SETFD, 0);
    } else {
      dup2(sv[1], 3);
    }
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit, unlike exit, does not flush output buffers inherited from the parent a second time.
    _exit(127);
  }
  // With this copy left open, reads on p.fd would not see end of file when the program ends.
  close(sv[1]);
  p.fd = sv[0];
  return p;
}
