/*
 * Builds the fallback list of display-file directories as path strings, without checking that they
 * exist.
 */
#include "door/share_dirs.h"

#include <filesystem>

#include "platform/hostfs.h"

#ifndef QUIP_SHARE_FROM_BIN
#define QUIP_SHARE_FROM_BIN "../share/quipwall"
#endif
#ifndef QUIP_SHARE_DIR
#define QUIP_SHARE_DIR "/usr/local/share/quipwall"
#endif

std::vector<std::string> InstalledShareDirs() {
  std::vector<std::string> dirs;
  // Normalising comes before the comparison: with the default paths, a program in /usr/local/bin
  // gives /usr/local/bin/../share/quipwall, which folds to the installed directory and is listed
  // once.
  auto add = [&dirs](const std::filesystem::path& p) {
    std::string d = p.lexically_normal().string();
    if (d.empty()) return;
    if (d.back() != '/') d += '/';
    for (const std::string& have : dirs)
      if (have == d) return;
    dirs.push_back(d);
  };
  const std::filesystem::path program(HostProgramPath());
  if (program.has_parent_path()) add(program.parent_path() / QUIP_SHARE_FROM_BIN);
  add(QUIP_SHARE_DIR);
  return dirs;
}
