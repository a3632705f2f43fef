// quipwall's command line, its data directory, and what the sysop reads when
// the command line or the host's files are wrong: the real program, its exit
// code, its standard error, the files it leaves, and the sysop's terminal as
// an independent terminal emulator shows it after the end.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/test_env.h"
#include "tools/node_files.h"

namespace {

// Every file of a directory and its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') files[e->d_name] = ReadFile(dir + e->d_name);
    closedir(d);
  }
  return files;
}

nodefiles::Settings Caller(std::initializer_list<std::pair<const char*, const char*>> kv) {
  nodefiles::Settings s;
  std::string error;
  for (const auto& [k, v] : kv) EXPECT_TRUE(nodefiles::Set(s, k, v, error)) << error;
  return s;
}

nodefiles::Settings RemoteCaller() { return Caller({{"speed", "38400"}, {"name", "Ada Lovelace"}}); }

enum class Fd3 { None, Pipe, Datagram, Listening, Connected };

// What the test hands the program as descriptor 3; the test's end to close.
struct Handed {
  int give = -1;
  int keep = -1;
};

Handed Descriptor3(Fd3 kind) {
  Handed h;
  int pair[2];
  switch (kind) {
    case Fd3::None: break;
    case Fd3::Pipe:
      EXPECT_EQ(pipe(pair), 0);
      h = {pair[0], pair[1]};
      break;
    case Fd3::Datagram:
      EXPECT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
      h = {pair[0], pair[1]};
      break;
    case Fd3::Connected:
      EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      h = {pair[0], pair[1]};
      break;
    case Fd3::Listening: {
      h.give = socket(AF_INET, SOCK_STREAM, 0);
      EXPECT_EQ(listen(h.give, 1), 0);  // on a port of the kernel's choosing
      break;
    }
  }
  return h;
}

TEST(DoorCommandLine, EachMistakeIsOneLineOnStandardErrorAndNothingIsWritten) {
  // A remote caller on COM1: a door that fell back to the port would open
  // /dev/ttyS0 or write its files.
  const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, RemoteCaller());
  const std::string notADevice = dir + "QUIPWALL.CFG";
  const struct {
    std::vector<std::string> args;
    Fd3 fd3;
    std::string error;
  } cases[] = {
      {{"2", "--socket", "abc"}, Fd3::None, "--socket abc: not a descriptor number"},
      {{"2", "--socket"}, Fd3::None, "--socket needs a descriptor number"},
      {{"2", "--socket="}, Fd3::None, "--socket needs a descriptor number"},
      {{"2", "--socket", "-3"}, Fd3::None, "--socket -3: not a descriptor number"},
      {{"--socket", "99"}, Fd3::None, "--socket 99: descriptor 99 is not open"},
      // The door's own descriptors come later: 3 is still the caller's to name.
      {{"2", "--socket", "3"}, Fd3::None, "--socket 3: descriptor 3 is not open"},
      {{"2", "--telnet", "3"}, Fd3::Pipe, "--telnet 3: descriptor 3 is not a socket"},
      {{"--telnet", "1"}, Fd3::None, "--telnet 1: descriptor 1 is not a socket"},
      {{"2", "--socket", "3"}, Fd3::Datagram, "--socket 3: descriptor 3 is not a stream socket"},
      {{"2", "--socket=3"},
       Fd3::Listening,
       "--socket 3: descriptor 3 is a listening socket, not a caller's connection"},
      {{"2", "--socket", "3", "--stdio"},
       Fd3::Connected,
       "--stdio: the link is already chosen by --socket 3; name one link only"},
      {{"2", "--device", "/nonexistent"}, Fd3::None, "--device /nonexistent: No such file or directory"},
      {{"2", "--device", notADevice}, Fd3::None, "--device " + notADevice + ": not a terminal device"},
      {{"2", "--device", "/dev/null"}, Fd3::None, "--device /dev/null: not a terminal device"},
      {{"2", "--device"}, Fd3::None, "--device needs a device path"},
      {{"2", "--sockets", "3"}, Fd3::None, "unknown option --sockets (quipwall --help lists the options)"},
      {{"-x", "2"}, Fd3::None, "unknown option -x (quipwall --help lists the options)"},
      {{"2", "--screen-dump"}, Fd3::None, "--screen-dump needs a file name"},
      {{"2", "--home", "/nonexistent"}, Fd3::None, "--home /nonexistent: No such file or directory"},
      {{"2", "--home", notADevice}, Fd3::None, "--home " + notADevice + ": not a directory"},
  };
  const auto before = Snapshot(dir);
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const Handed h = Descriptor3(c.fd3);
    RunningProgram p = StartProgram(dir + "quipwall", dir, c.args, h.give, true);
    if (h.give >= 0) close(h.give);
    ProgramRun run = FinishProgram(p, kSafetyNetMs);
    if (h.keep >= 0) close(h.keep);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errors, "quipwall: " + c.error + "\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(Snapshot(dir), before);  // no log, no activity file, EXITINFO.BBS as it was
  }
}

TEST(DoorCommandLine, QuipsetupRefusesWhatItDoesNotTake) {
  const std::string dir = MakeScratchDir();
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"QUIPWALL.CFG"}, "unexpected argument \"QUIPWALL.CFG\" (quipsetup takes none)"},
      {{"--socket", "3"}, "unknown option --socket (quipsetup --help lists the options)"},
      {{"--home"}, "--home needs a directory"},
  };
  for (const auto& c : cases) {
    RunningProgram p = StartProgram(QUIPSETUP_BIN, dir, c.args, -1, true);
    ProgramRun run = FinishProgram(p, kSafetyNetMs);
    EXPECT_EQ(run.exitCode, 2) << c.error;
    EXPECT_EQ(run.errors, "quipsetup: " + c.error + "\n");
  }
  EXPECT_TRUE(Snapshot(dir).empty());
}

// A program on a pseudo-terminal of 80x25, as the sysop starts it; what it
// wrote to the terminal, its exit code.
struct TerminalRun {
  std::string output;
  int exitCode = -1;
};

TerminalRun RunOnTerminal(const std::string& binary, const std::string& dir, const std::vector<std::string>& args) {
  TerminalRun run;
  winsize size{25, 80, 0, 0};
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    ExecIn(dir, binary, args);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSafetyNetMs);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buf[4096];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;  // the program and its terminal are gone
      run.output.append(buf, static_cast<size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  close(master);
  return run;
}

// The rows of an 80x25 terminal after it took the bytes, as UTF-8 text
// without trailing blanks.
std::vector<std::string> TerminalRows(const std::string& bytes) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, bytes.data(), bytes.size());
  std::vector<std::string> rows;
  for (int r = 0; r < 25; ++r) {
    std::string row;
    for (int c = 0; c < 80; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      row += cell.chars[0] ? Utf8(cell.chars[0]) : std::string(" ");
    }
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  vterm_free(vt);
  return rows;
}

std::string Joined(const std::vector<std::string>& rows) {
  std::string s;
  for (const std::string& r : rows) s += r + "\n";
  return s;
}

const std::string kAltScreen = "\x1b[?1049h";

TEST(DoorCommandLine, HelpAndVersionPrintAndNeverStartTheFullScreenProgram) {
  const std::string dir = MakeScratchDir();
  const struct {
    const char* binary;
    const char* option;
    const char* starts;
  } cases[] = {
      {QUIPWALL_BIN, "--help", "Usage: quipwall "},
      {QUIPWALL_BIN, "--version", "quipwall (QuipWall) "},
      {QUIPSETUP_BIN, "--help", "Usage: quipsetup "},
      {QUIPSETUP_BIN, "--version", "quipsetup (QuipWall) "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.binary) + " " + c.option);
    const TerminalRun run = RunOnTerminal(c.binary, dir, {c.option, "1"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind(c.starts, 0), 0u) << run.output;
    EXPECT_EQ(run.output.find(kAltScreen), std::string::npos);
  }
  EXPECT_TRUE(Snapshot(dir).empty());
}

// The manual pages and --help name the same options.
TEST(DoorCommandLine, EveryOptionOfTheHelpIsInTheManualPage) {
  for (const char* program : {"quipwall", "quipsetup"}) {
    SCOPED_TRACE(program);
    const std::string binary = std::string(program) == "quipwall" ? QUIPWALL_BIN : QUIPSETUP_BIN;
    RunningProgram p = StartProgram(binary, MakeScratchDir(), {"--help"});
    const std::string help = FinishProgram(p, kSafetyNetMs).output;
    std::string page = ReadFile(std::string(QUIP_SOURCE_DIR) + "/man/" + program + ".1");
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
      options.insert(it->str());
    EXPECT_GE(options.count("--home"), 1u) << help;
    for (const std::string& o : options) EXPECT_NE(page.find(o), std::string::npos) << o << " is not in the page";
  }
}

// A sysop choosing the caller's link finds every link option of --help in
// the manual's SYNOPSIS, not only further down the page.
TEST(DoorCommandLine, EveryLinkOptionOfTheHelpIsInTheSynopsis) {
  RunningProgram p = StartProgram(QUIPWALL_BIN, MakeScratchDir(), {"--help"});
  const std::string help = FinishProgram(p, kSafetyNetMs).output;
  const size_t from = help.find("The caller's link");
  ASSERT_NE(from, std::string::npos) << help;
  const std::string links = help.substr(from, help.find("\n\n", from) - from);

  std::string page = ReadFile(std::string(QUIP_SOURCE_DIR) + "/man/quipwall.1");
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  const size_t start = page.find(".SH SYNOPSIS\n");
  ASSERT_NE(start, std::string::npos);
  const std::string synopsis = page.substr(start, page.find("\n.SH ", start + 1) - start);
  std::set<std::string> synopsisOptions;
  const std::regex option("--[a-z][a-z-]*");
  for (auto it = std::sregex_iterator(synopsis.begin(), synopsis.end(), option); it != std::sregex_iterator(); ++it)
    synopsisOptions.insert(it->str());

  std::set<std::string> missing;
  size_t count = 0;
  for (auto it = std::sregex_iterator(links.begin(), links.end(), option); it != std::sregex_iterator(); ++it, ++count)
    if (!synopsisOptions.count(it->str())) missing.insert(it->str());
  EXPECT_GE(count, 8u) << links;
  for (const std::string& o : missing) ADD_FAILURE() << o << " is not in the SYNOPSIS";
}

// The host's files are missing or wrong: the host's line, a line saying what
// to put right, exit code 0 (or the run-time error), and the log once the
// host's configuration names it.
struct FailureCase {
  const char* name;
  bool withConfig;
  nodefiles::Settings settings;
  const char* files;   // which host files the node has
  std::string config;  // QUIPWALL.CFG instead of the default
  int exitCode;
  std::vector<std::string> shown;  // the console's rows, as the console showed them
  std::vector<std::string> notes;  // what to put right; {dir} is the node
  bool logged;
};

std::string WithDir(std::string text, const std::string& dir) {
  const size_t at = text.find("{dir}");
  if (at != std::string::npos) text.replace(at, 5, dir);
  return text;
}

std::vector<FailureCase> FailureCases() {
  return {
      {"no host",
       true,
       {},
       "exitinfo,dorinfo,useron",
       "",
       0,
       {" \u25A0 No BBS system detected, halting !"},
       {"no CONFIG.RA in {dir} and the RA variable is not set"},
       false},
      {"an older host",
       true,
       Caller({{"version", "0x0110"}}),
       "config,modem,exitinfo,dorinfo,useron",
       "",
       0,
       {" \u25A0 Incompatible Remote Access version"},
       {"CONFIG.RA has version 0x0110; 0x0200 or later is needed"},
       false},
      {"no exit record",
       true,
       {},
       "config,modem,dorinfo,useron",
       "",
       0,
       {"\u25A0 Error opening EXITINFO.BBS! (READ)"},
       {"cannot read {dir}EXITINFO.BBS: No such file or directory"},
       true},
      {"no port for a remote caller",
       true,
       RemoteCaller(),
       "config,modem,exitinfo,useron",
       "",
       0,
       {"Unable to initialize fossil driver!!"},
       {"no link was named (--socket, --telnet, --device or --stdio), and DORINFO1.DEF names no COM port"},
       true},
      {"no QUIPWALL.CFG",
       false,
       {},
       "config,modem,exitinfo,dorinfo,useron",
       "",
       0,
       {"QuipWall.cfg not found. Quitting"},
       {"cannot read QUIPWALL.CFG in {dir}: No such file or directory (make it with quipsetup there, or name the "
        "door's data directory with --home DIR)"},
       true},
      {"a bad number in QUIPWALL.CFG",
       false,
       {},
       "config,modem,exitinfo,dorinfo,useron",
       "1\r\n\r\n15x\r\n",
       106,
       {},
       {"QUIPWALL.CFG line 3 (Starting Color): not a number"},
       true},
  };
}

std::string NodeFor(FailureCase& c) {
  std::string error;
  EXPECT_TRUE(nodefiles::Set(c.settings, "files", c.files, error)) << error;
  const std::string dir = MakeNodeDir(QUIPWALL_BIN, c.withConfig, c.settings);
  if (!c.config.empty()) WriteFile(dir + "QUIPWALL.CFG", c.config);
  return dir;
}

TEST(StartupFailures, WithoutATerminalTheyGoToStandardErrorAndTheLog) {
  unsetenv("RA");
  // Standard error speaks the locale's charset: UTF-8 here.
  setenv("LC_ALL", "C.UTF-8", 1);
  for (FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.name);
    const std::string dir = NodeFor(c);
    RunningProgram p = StartProgram(dir + "quipwall", dir, {"1"}, -1, true);
    ProgramRun run = FinishProgram(p, kSafetyNetMs);
    EXPECT_EQ(run.exitCode, c.exitCode);
    std::string expected;
    for (const std::string& row : c.shown) expected += "quipwall: " + row.substr(row.find_first_not_of(' ')) + "\n";
    for (const std::string& note : c.notes) expected += "quipwall: " + WithDir(note, dir) + "\n";
    EXPECT_EQ(run.errors, expected);
    // Standard error only: a host's pipe on standard output gets nothing.
    EXPECT_EQ(run.output, "");
    const std::string log = ReadFile(dir + "QUIPWALL.LOG");
    if (!c.logged) {
      EXPECT_EQ(log, "");
      continue;
    }
    // The log keeps the console's bytes (code page 437).
    std::vector<std::string> lines = c.shown;
    for (const std::string& note : c.notes) lines.push_back(WithDir(note, dir));
    size_t at = 0;
    for (const std::string& line : lines) {
      at = log.find(" RA01 " + std::regex_replace(line, std::regex("\u25A0"), "\xFE") + "\r\n", at);
      EXPECT_NE(at, std::string::npos) << line << "\n" << log;
    }
    // What was wrong comes before the run-time error's own line.
    if (c.exitCode != 0 && at != std::string::npos) {
      EXPECT_NE(log.find(" RA01 Runtime error " + std::to_string(c.exitCode) + " at ", at), std::string::npos) << log;
    }
  }
}

// Under a locale whose charset lacks the host's glyphs they are '?': never
// a byte the sysop's terminal would read as something else.
TEST(StartupFailures, OnStandardErrorInTheLocalesCharset) {
  unsetenv("RA");
  setenv("LC_ALL", "C", 1);
  nodefiles::Settings settings;
  std::string error;
  ASSERT_TRUE(nodefiles::Set(settings, "files", "", error)) << error;
  const std::string dir = MakeNodeDir(QUIPWALL_BIN, true, settings);
  RunningProgram p = StartProgram(dir + "quipwall", dir, {"1"}, -1, true);
  const ProgramRun run = FinishProgram(p, kSafetyNetMs);
  unsetenv("LC_ALL");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.errors.find("quipwall: ? No BBS system detected, halting !\n"), std::string::npos) << run.errors;
}
TEST(StartupFailures, OnTheSysopsTerminalTheyStayAfterTheEnd) {
  unsetenv("RA");
  for (FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.name);
    const std::string dir = NodeFor(c);
    const TerminalRun run = RunOnTerminal(dir + "quipwall", dir, {"1"});
    EXPECT_EQ(run.exitCode, c.exitCode);
    // The full-screen view was up and is gone: the lines are on the
    // terminal's own screen, not on the alternate one it left.
    EXPECT_NE(run.output.find(kAltScreen), std::string::npos);
    const std::vector<std::string> rows = TerminalRows(run.output);
    std::vector<std::string> expected = c.shown;
    for (const std::string& note : c.notes) expected.push_back("quipwall: " + WithDir(note, dir));
    size_t row = 0;
    for (const std::string& line : expected) {
      // A line longer than the terminal wraps at its edge.
      std::string first = line.substr(0, 80);
      first.erase(first.find_last_not_of(' ') + 1);
      while (row < rows.size() && rows[row] != first) ++row;
      EXPECT_LT(row, rows.size()) << line << "\n" << Joined(rows);
    }
  }
}

// The data directory named with --home holds the wall and the settings; the
// backgrounds are taken from it first, then from where the install put them.
TEST(DoorHome, TheWallTheSettingsAndTheBackgroundComeFromTheNamedDirectory) {
  const std::string prefix = MakeScratchDir();
  ASSERT_EQ(mkdir((prefix + "bin").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((prefix + "share").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((prefix + "share/quipwall").c_str(), 0755), 0);
  CopyProgram(QUIPWALL_BIN, prefix + "bin/quipwall");
  WriteFile(prefix + "share/quipwall/quipwall.ASC", "INSTALLED ART\r\n");
  const std::string node = MakeNodeDir(QUIPWALL_BIN, false);
  unlink((node + "quipwall").c_str());  // the node has only the host's files
  const std::string home = MakeScratchDir();
  WriteFile(home + "QUIPWALL.CFG", FormatDoorConfig(DefaultDoorConfig()));

  auto run = [&](const char* art) {
    SCOPED_TRACE(art);
    const std::string dump = node + "screen.bin";
    unlink(dump.c_str());
    RunningProgram p = StartProgram(prefix + "bin/quipwall", node, {"1", "--home", home, "--screen-dump", dump});
    const bool up = WaitForDumpRow(dump, 23, "QUiT", kSafetyNetMs);
    EXPECT_TRUE(up);
    if (up) { EXPECT_EQ(DumpRow(ReadFile(dump), 1).substr(0, std::string(art).size()), art); }
    TypeKeys(p, {{0, "\r"}});
    EXPECT_EQ(FinishProgram(p, kSafetyNetMs).exitCode, 0);
  };
  run("INSTALLED ART");
  // A background of the data directory's own comes first.
  WriteFile(home + "quipwall.ASC", "OWN ART\r\n");
  run("OWN ART");
  std::string emptyWall;
  for (int i = 0; i < 11; ++i) emptyWall += " \r\n(\r\n";
  EXPECT_EQ(ReadFile(home + "QUIPWALL.DAT"), emptyWall);
  EXPECT_NE(access((prefix + "bin/QUIPWALL.DAT").c_str(), F_OK), 0);
  EXPECT_NE(access((node + "QUIPWALL.DAT").c_str(), F_OK), 0);
}

// The sysop's wall commands work on the wall of the named data directory.
TEST(DoorHome, TheWallCommandsUseTheNamedDirectory) {
  const std::string bin = MakeScratchDir();
  CopyProgram(QUIPWALL_BIN, bin + "quipwall");
  const std::string home = MakeScratchDir();
  std::string wall;
  for (int i = 0; i < 10; ++i) wall += " \r\n(\r\n";
  wall += "Zorro \xE8 \r\n7h7i\r\n";  // the newest entry
  WriteFile(home + "QUIPWALL.DAT", wall);
  RunningProgram p = StartProgram(bin + "quipwall", MakeScratchDir(), {"--wall-list", "--home", home}, -1, true);
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.output.rfind(" 1  Zorro \u03A6 hi\n", 0), 0u) << run.output;
  p = StartProgram(bin + "quipwall", MakeScratchDir(), {"--home", home, "--wall-delete", "1"}, -1, true);
  run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(ReadFile(home + "QUIPWALL.DAT").find("Zorro"), std::string::npos);
  EXPECT_NE(access((bin + "QUIPWALL.DAT").c_str(), F_OK), 0);
}

}  // namespace
