// Builds a node's host files for demos and tests; make_node --help tells how.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/node_files.h"

// Reads the arguments from left to right into one directory and one set of settings, so of two
// values for the same field the later one wins, whether it came from a file or the command line.
// Nothing is written before the whole command line has been accepted. Bad arguments exit with 2, a
// failed write with 1.
int main(int argc, char** argv) {
  std::string dir;
  nodefiles::Settings settings;
  std::string error;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(nodefiles::Usage().c_str(), stdout);
      return 0;
    }
    bool ok = true;
    if (std::strcmp(arg, "-f") == 0) {
      if (i + 1 >= argc) {
        std::fputs("make_node: -f needs a file name\n", stderr);
        return 2;
      }
      ok = nodefiles::LoadSettingsFile(settings, argv[++i], error);
    } else if (std::strchr(arg, '=')) {
      // An argument with '=' in it counts as a setting, never as DIR.
      ok = nodefiles::SetAssignment(settings, arg, error);
    } else if (dir.empty()) {
      dir = arg;
    } else {
      error = std::string("unexpected argument: ") + arg;
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "make_node: %s\n", error.c_str());
      return 2;
    }
  }
  if (dir.empty()) {
    std::fputs(nodefiles::Usage().c_str(), stderr);
    return 2;
  }
  if (!nodefiles::WriteNode(dir, settings, error)) {
    std::fprintf(stderr, "make_node: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
