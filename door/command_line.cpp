/*
 * Prepares the command-line module for the door and takes the options the door handles itself off
 * the argument list. DoorCommandLine fills the shared CommandLine record, lets ProgramOptions take
 * its share, and then passes what is left to WallPostOptions, which puts the posting limit and the
 * twit list into the caller's PostRules. Both argc and argv are edited in place, so each stage
 * works on what the one before it left, and the caller ends up with the shortened list.
 */
#include "door/command_line.h"

#include <cstring>
#include <string>

#include "platform/command_line.h"

namespace {

// Adjacent literals join into one string, so each line has to carry its own \n. Nothing ties this
// text to the code that takes the options: an option added to or renamed in WallPostOptions has to
// be changed here by hand as well.
constexpr const char* kDoorUsage =
    "Usage: quipwall [NODE] [OPTION]...\n"
    "       quipwall --door32 FILE [NODE] [OPTION]...\n"
    "       quipwall --dropfile FILE [NODE] [OPTION]...\n"
    "The QuipWall one-liner wall door. The host starts it in the node's directory,\n"
    "where it reads the host's files (CONFIG.RA, EXITINFO.BBS, DORINFO1.DEF ...);\n"
    "NODE names the door's activity file USERDOES.NODE.\n"
    "  --door32 FILE        start from a DOOR32.SYS instead\n"
    "  --dropfile FILE      start from another host's drop file instead: DOOR32.SYS,\n"
    "                       DOOR.SYS, CHAIN.TXT or DORINFOn.DEF, by its name or its\n"
    "                       lines (with neither option and no CONFIG.RA found, the\n"
    "                       first of door32.sys, door.sys, chain.txt, dorinfo1.def\n"
    "                       here is used)\n"
    "\n"
    "The caller's link (at most one; none: COMn of DORINFO1.DEF, /dev/ttyS<n-1>):\n"
    "  --socket FD          a connected stream socket inherited from the host\n"
    "  --telnet FD          the same, for a telnet connection; with no host in\n"
    "                       front the door asks the client for character mode\n"
    "  --telnet-ask         ask a telnet client for character mode in any case\n"
    "  --telnet-negotiated  never ask: the host in front has negotiated\n"
    "  --device PATH        a serial port or a pseudo-terminal\n"
    "  --stdio              the caller is on standard input and output (a\n"
    "                       terminal there is raw for the session)\n"
    "  --connect HOST:PORT  connect to a host that listens for its doors\n"
    "  --connect-telnet HOST:PORT  the same, with telnet framing\n"
    "  --caller NAME        the caller when there is no drop file (default Guest\n"
    "                       with --stdio or --connect)\n"
    "\n"
    "  --charset SET        the caller's terminal: cp437 (default), utf8, or auto\n"
    "                       (an ANSI caller's terminal is asked at start-up)\n"
    "  --log FILE           log to FILE instead of the host's log\n"
    "  --log-charset utf8   write the door's own log (no Remote Access host's) in\n"
    "                       UTF-8 with LF line ends (default cp437, CR LF)\n"
    "  --home DIR           keep QUIPWALL.DAT and QUIPWALL.CFG in DIR and look for\n"
    "                       the backgrounds there first (default: the directory\n"
    "                       of the program file)\n"
    "  --screen-dump FILE   keep FILE the 4000-byte image of the sysop's screen\n"
    "  --post-limit N/H     a caller adds at most N lines in H hours (counted by\n"
    "                       the caller's real name in QUIPWALL.PST; the sysop\n"
    "                       at the local keyboard is exempt)\n"
    "  --twit-list FILE     the callers named in FILE, one a line, may read the\n"
    "                       wall but not write on it\n"
    "\n"
    "The sysop's wall commands (no host files, no caller, no screen):\n"
    "  --wall-list [--raw | --json]  print the wall's entries, 1 the newest to 11\n"
    "                       the oldest; --raw shows each entry's stored bytes,\n"
    "                       --json each entry's author, text and colours as JSON\n"
    "  --wall-delete N      delete entry N; the wall keeps eleven\n"
    "  --wall-import        add the lines other boards sent through the echo area\n"
    "                       linked in QUIPWALL.FTN\n"
    "  --wall-html FILE     write the wall as a web page to FILE (replaced whole)\n"
    "\n"
    "  --help               print this and end\n"
    "  --version            print the version and end\n"
    "\n"
    "Exit code: 0 at every end of a session, 2 for a bad command line, the DOS\n"
    "run-time error number after a run-time error; 1 when a wall command cannot\n"
    "read or write the wall (or, for --wall-import, the echo area and its files;\n"
    "for --wall-html, QUIPWALL.CFG and the page), a drop file cannot be used, or\n"
    "--connect cannot reach the host. See quipwall(1).\n";

// The door's own options: who may add lines to the wall. Taken off argv
// like --home, so that the platform never sees them.
void WallPostOptions(int& argc, char** argv, PostRules& rules) {
  // The loop has no increment of its own because only an argument that stays may advance i. With
  // "quipwall 2 --post-limit 3/24 --twit-list F", i passes the 2, then stays at 2 while both
  // options are taken there in turn, and argc goes from 6 to 2.
  for (int i = 1; i < argc;) {
    // Whatever follows a bare "--" is left untouched, even if it is spelled like one of these
    // options; the "--" itself stays in argv too.
    if (std::strcmp(argv[i], "--") == 0) break;
    std::string value;
    // A result of 0 means argv[i] is not this option; otherwise it is the number of arguments the
    // option and its value fill, which DropArguments then needs.
    if (int used = TakeOptionValue(argc, argv, i, "--post-limit", "N/H (N lines in H hours)", value)) {
      // The value is lines before hours, so 3/24 allows three lines in 24 hours. The message
      // builds its ranges from the two constants and so follows them when they change.
      if (!ParsePostLimit(value, rules.limit))
        CommandLineError("--post-limit " + value + ": not N/H, at most N lines (1-" + std::to_string(kMostPostLines) +
                         ") in H hours (1-" + std::to_string(kMostPostHours) + ")");
      // Dropping moves the next argument into slot i, hence the continue without ++i; stepping on
      // here would skip an option that directly follows.
      DropArguments(argc, argv, i, used);
      continue;
    }
    if (int used = TakeOptionValue(argc, argv, i, "--twit-list", "a file name", value)) {
      // The list is read while the arguments are parsed, so an unusable file is reported as a
      // command-line error, with the reason LoadTwitList gives.
      std::string why;
      if (!LoadTwitList(value, rules.twits, why)) CommandLineError("--twit-list " + value + ": " + why);
      DropArguments(argc, argv, i, used);
      continue;
    }
    // Neither option matched, so the argument, such as the node or a link option, is kept for
    // whoever reads argv next.
    ++i;
  }
}

}  // namespace

void DoorCommandLine(int& argc, char** argv, PostRules& rules) {
  // These fields are set before ProgramOptions runs, because that call answers --help and needs
  // the program's name and usage text by then.
  CommandLine.Program = "quipwall";
  CommandLine.Usage = kDoorUsage;
  CommandLine.TakesLink = true;
  CommandLine.TakesArguments = true;
  ProgramOptions(argc, argv);
  WallPostOptions(argc, argv, rules);
}
