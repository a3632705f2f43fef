#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace {

// An installed program never keeps its files beside itself unless the
// sysop put settings there; a copy anywhere else keeps them beside it.
TEST(ProgramHome, AnInstalledProgramWithoutSettingsUsesThePackagesDataDirectory) {
  struct Case {
    const char* given;
    const char* programDir;
    bool settingsBeside;
    bool packageDirThere;
    const char* home;
  };
  const Case cases[] = {
      {"/srv/wall/", "/usr/bin/", false, true, "/srv/wall/"},             // --home always wins
      {"", "/usr/bin/", false, true, kPackageDataDir},                    // installed, no settings beside it
      {"", "/usr/bin/", true, true, "/usr/bin/"},                         // the sysop's settings beside it
      {"", "/usr/bin/", false, false, "/usr/bin/"},                       // no package data directory
      {"", "/bbs/doors/quipwall/", false, true, "/bbs/doors/quipwall/"},  // a copy of its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.programDir) + " given \"" + c.given + "\"");
    EXPECT_EQ(ChooseHomeDir(c.given, c.programDir, "/usr/bin/", c.settingsBeside, c.packageDirThere), c.home);
  }
  // A build that knows no install directory is never "installed".
  EXPECT_EQ(ChooseHomeDir("", "/usr/bin/", "", false, true), "/usr/bin/");
}

}  // namespace
