/*
 * Builds an ordered list of directories: each candidate is normalised, ended with a slash, and
 * added unless the same text is already listed.
 */
#include "door/share_dirs.h"

#include "platform/hostfs.h"
#include "platform/path_text.h"

#ifndef QUIP_SHARE_FROM_BIN
#define QUIP_SHARE_FROM_BIN "../share/quipwall"
#endif
#ifndef QUIP_SHARE_DIR
#define QUIP_SHARE_DIR "/usr/local/share/quipwall"
#endif

std::vector<std::string> InstalledShareDirs() {
  std::vector<std::string> dirs;
  auto add = [&dirs](const std::string& p) {
    std::string d = LexicallyNormal(p);
    if (d.empty()) return;
    if (d.back() != '/') d += '/';
    for (const std::string& have : dirs)
      if (have == d) return;
    dirs.push_back(d);
  };
  const std::string program = HostProgramPath();
  // A program path with no slash names no directory to start from, so this candidate is left out.
  if (program.find('/') != std::string::npos) add(JoinPath(ParentPath(program), QUIP_SHARE_FROM_BIN));
  add(QUIP_SHARE_DIR);
  return dirs;
}
