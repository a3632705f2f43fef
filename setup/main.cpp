// quipsetup: the sysop's editor for QUIPWALL.CFG in the door's data directory.
#include "platform/command_line.h"
#include "platform/console_view.h"
#include "platform/halt.h"
#include "platform/hostfs.h"
#include "platform/platform.h"
#include "setup/setup_editor.h"

namespace {

constexpr const char* kSetupUsage =
    "Usage: quipsetup [OPTION]...\n"
    "The sysop's editor for QUIPWALL.CFG, the settings of the QuipWall door. It\n"
    "edits QUIPWALL.CFG in the door's data directory, found as the door finds it:\n"
    "--home DIR, else the directory quipsetup is in (an installed quipsetup\n"
    "with no QUIPWALL.CFG beside it: /var/lib/quipwall).\n"
    "\n"
    "  --home DIR           edit QUIPWALL.CFG in DIR instead\n"
    "  --screen-dump FILE   keep FILE the 4000-byte image of the screen\n"
    "  --help               print this and end\n"
    "  --version            print the version and end\n"
    "\n"
    "Keys: Tab next panel; Up, Down move the marker; Space or Enter change the\n"
    "marked field (a colour steps through 1-15, a text is typed anew and ended\n"
    "with Enter); Left, Right change the maximum name length; Esc asks\n"
    "\"Save? [Y/N]\": Y writes QUIPWALL.CFG, N leaves it as it was.\n"
    "\n"
    "Exit code: 0, 2 for a bad command line, the DOS run-time error number when\n"
    "QUIPWALL.CFG cannot be read or written. See quipsetup(1).\n";

}  // namespace

int main(int argc, char** argv) {
  CommandLine.Program = "quipsetup";
  CommandLine.Usage = kSetupUsage;
  CommandLine.TakesLink = false;
  CommandLine.TakesArguments = false;
  ProgramOptions(argc, argv);
  PlatformStart(argc, argv);
  // quipsetup edits the settings where the door reads them: the same data
  // directory by the same rule (--home DIR, else the program's own
  // directory, or the package's for an installed one).
  const std::string home = ProgramHomeDir();
  if (!HostChangeDir(home)) {
    ConsoleViewStop();
    CommandLineError(home + ": cannot change to it");
  }
  RunSetup();
  Halt(0);
}
