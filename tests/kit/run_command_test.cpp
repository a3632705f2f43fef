/*
 * Checks how a command line becomes a running program and what state the session is in before and
 * after. The expansion tests call ExpandCommandLine directly and look at the text and the RunFlags
 * it fills in. The others give DoorRunCommand small shell scripts, which leave files in the
 * scratch directory for the test to read once the program has ended. Each test needs a started
 * session first, because the host and session records are shared state. The link tests put in a
 * driver that reports to one global, and the signal tests run in a child process.
 */
#include "kit/session/run_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/session/key_input.h"
#include "platform/clock.h"
#include "platform/hostfs.h"
#include "platform/wait.h"
#include "support/harness_session.h"
#include "support/test_env.h"

namespace {

// An environment variable set for one test and put back afterwards.
struct EnvVar {
  std::string name;
  bool had;
  std::string old;
  // The old value is copied before the variable is changed, since the pointer from getenv may not
  // outlive setenv. A null value removes the variable, which is not the same as setting it to "".
  EnvVar(const char* n, const char* value) : name(n) {
    const char* v = std::getenv(n);
    had = v != nullptr;
    if (had) old = v;
    if (value) {
      setenv(n, value, 1);
    } else {
      unsetenv(n);
    }
  }
  // The had flag keeps a variable that was unset apart from one that was empty, so the first is
  // removed again and the second gets its empty value back.
  ~EnvVar() {
    if (had) {
      setenv(name.c_str(), old.c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
};

// A shell script in the scratch directory, ready to run.
std::string Script(const TestEnv& env, const std::string& name, const std::string& body) {
  const std::string path = env.dir + name;
  WriteFile(path, "#!/bin/sh\n" + body);
  // Without the execute bit the run would fail with "Permission denied", as the plain text file
  // further down does. The full path is returned, so PATH plays no part unless a test wants it to.
  chmod(path.c_str(), 0755);
  return path;
}

// A program that records its arguments, NUL-separated, in argv.out.
std::string Recorder(const TestEnv& env) {
  // The shell's printf repeats its format for each argument, so every one is closed by a zero
  // byte. No argument can contain that byte, so blanks, quotes and line ends inside an argument
  // stay visible. "$0" comes first and shows the name the program was started under.
  return Script(env, "rec.sh", "printf '%s\\0' \"$0\" \"$@\" > '" + env.dir + "argv.out'\n");
}

// Each zero byte closes one argument, so "a", 0, "b", 0 gives two entries and an empty argument
// would show up as an empty string. No recorded bytes give an empty list, which no expected list
// equals.
std::vector<std::string> RecordedArgs(const TestEnv& env) {
  const std::string raw = ReadFile(env.dir + "argv.out");
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i < raw.size(); ++i)
    if (raw[i] == '\0') {
      args.push_back(raw.substr(start, i - start));
      start = i + 1;
    }
  return args;
}

void SetCaller(const char* name) { SetRecString(ThisHost().exitInfo, kExitInfoSize, exitinfo::kCallerName, 35, name); }

TEST(ExpandCommandLine, TheStarCodes) {
  StartTestSession();
  EnvVar comspec("COMSPEC", "/opt/dos/command.com");
  SetCaller("Ada Lovelace");
  SetRecWord(ThisHost().exitInfo, exitinfo::kSpeed, 2400);
  SetRecWord(ThisHost().exitInfo, exitinfo::kUserRecord, 345);
  SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 47);
  ThisHost().info.NodeNumber = 12;
  ThisHost().info.ComNumber = 2;
  ThisHost().info.AnsiFlag = true;
  ThisHost().info.LocalMode = true;
  struct Case {
    const char* line;
    const char* expanded;
  };
  // The first line holds eight codes that put in no text; some of them only set flags. "*N*P" is
  // node 12 followed by port 2, so 122. A star before an unknown character stays, and reading goes
  // on with that character: in "**C" the second star still starts a code.
  const Case cases[] = {
      {"x*!*0*1*A*D*H*M*#y", "xy"},
      {"*B", "0"},  // a local session
      {"*C", "/opt/dos/command.com"},
      {"*c", "/opt/dos/command.com"},
      {"*F/*L", "Ada/Lovelace"},
      {"*f/*l", "Ada/Lovelace"},
      {"*G", "1"},
      {"*N*P", "122"},
      {"*R", "345"},
      {"*T minutes", "47 minutes"},
      {"run*", "run*"},
      {"**C", "*/opt/dos/command.com"},
      {"*X*U*Z*", "*X*U*Z*"},
      {"* N", "* N"},
  };
  for (const Case& c : cases) {
    RunFlags flags;
    EXPECT_EQ(ExpandCommandLine(c.line, flags), c.expanded) << c.line;
  }

  ThisHost().info.LocalMode = false;
  ThisHost().info.AnsiFlag = false;
  // The word is stored as 65531 but read as signed, so the record number is negative and comes out
  // as 0. With LocalMode off, *B now gives the caller's speed where it gave 0 before.
  SetRecWord(ThisHost().exitInfo, exitinfo::kUserRecord, static_cast<uint16_t>(-5));
  RunFlags flags;
  EXPECT_EQ(ExpandCommandLine("*B *G *R", flags), "2400 0 0");
  // A name of one word serves as both the first and the last name.
  SetCaller("Cher");
  EXPECT_EQ(ExpandCommandLine("*F *L", flags), "Cher Cher");
  // What a code puts in is not read again: a name that looks like a code stays.
  SetCaller("*N*C x");
  EXPECT_EQ(ExpandCommandLine("<*F>", flags), "<*N*C>");
}

TEST(ExpandCommandLine, FlagsAndLimits) {
  StartTestSession();
  struct Case {
    const char* line;
    bool keepPort, clearChat, swap;
  };
  // A flag is set wherever its code stands, also right behind a word as in "prog*H", and in either
  // case of the letter. A star at the end of the line sets nothing.
  const Case cases[] = {
      {"prog", false, false, false},   {"*H prog", true, false, false}, {"prog *h", true, false, false},
      {"prog *#", false, true, false}, {"*C*M", false, false, true},    {"prog *H", true, false, false},
      {"prog*H", true, false, false},  {"prog*", false, false, false},
  };
  for (const Case& c : cases) {
    RunFlags f;
    ExpandCommandLine(c.line, f);
    EXPECT_EQ(f.keepPort, c.keepPort) << c.line;
    EXPECT_EQ(f.clearChat, c.clearChat) << c.line;
    EXPECT_EQ(f.swap, c.swap) << c.line;
  }

  RunFlags flags;
  // The interpreter's path is 60 characters long, and *C puts in no more than 40 of them. The
  // whole line stops at 255, so behind 250 letters only 5 characters of the path still fit.
  const std::string longShell = "/" + std::string(59, 's');
  EnvVar comspec("COMSPEC", longShell.c_str());
  EXPECT_EQ(ExpandCommandLine("*C", flags), longShell.substr(0, 40));
  EXPECT_EQ(ExpandCommandLine(std::string(250, 'a') + "*C", flags), std::string(250, 'a') + longShell.substr(0, 5));
  EXPECT_EQ(ExpandCommandLine(std::string(300, 'b'), flags), std::string(255, 'b'));
}

TEST(ExpandCommandLine, TheInterpreterWithoutComspec) {
  StartTestSession();
  RunFlags flags;
  {
    // The inner blocks put the variables back before the next pair is set. Together they show the
    // order: COMSPEC, then SHELL, then /bin/sh, with an empty COMSPEC treated like a missing one.
    EnvVar comspec("COMSPEC", nullptr);
    EnvVar shell("SHELL", "/usr/bin/zsh");
    EXPECT_EQ(ExpandCommandLine("*C", flags), "/usr/bin/zsh");
  }
  {
    EnvVar comspec("COMSPEC", "");
    EnvVar shell("SHELL", nullptr);
    EXPECT_EQ(ExpandCommandLine("*C", flags), "/bin/sh");
  }
}

// The parameters are split at blanks, nothing more: no shell reads them.
TEST(DoorRunCommand, ParametersReachTheProgramSplitAtBlanksOnly) {
  TestEnv env = StartTestSession();
  const std::string rec = Recorder(env);
  const std::string trap = env.dir + "ran";
  struct Case {
    std::string line;
    std::vector<std::string> args;
  };
  // If a shell read this line, one of its commands or redirections would create the trap file. The
  // test looks for that file after all the cases have run, besides comparing the arguments one by
  // one.
  const std::string wild = "a  b; touch " + trap + " $(touch " + trap + ") `touch " + trap + "` | tee " + trap + " > " +
                           trap + " && \"q\" 'q' \\ *";
  const Case cases[] = {
      {rec, {rec}},
      {"   " + rec, {rec}},
      {rec + " one", {rec, "one"}},
      {rec + "  two spaces", {rec, "two", "spaces"}},
      {rec + " " + wild,
       {rec, "a", "b;", "touch", trap, "$(touch", trap + ")", "`touch", trap + "`", "|", "tee", trap, ">", trap, "&&",
        "\"q\"", "'q'", "\\", "*"}},
      {rec + " node *N of *N*", {rec, "node", "1", "of", "1*"}},
  };
  for (const Case& c : cases) {
    // The old record is removed first, so a program that was not started leaves an empty list
    // instead of passing on the arguments of the case before.
    HostDelete(env.dir + "argv.out");
    DoorRunCommand(c.line);
    EXPECT_EQ(RecordedArgs(env), c.args) << c.line;
  }
  EXPECT_FALSE(HostExists(trap)) << "a shell read the parameters";

  // The codes are expanded before the line is split, so a line that is nothing but *C still names
  // a program.
  EnvVar comspec("COMSPEC", rec.c_str());
  HostDelete(env.dir + "argv.out");
  DoorRunCommand("*C");
  EXPECT_EQ(RecordedArgs(env), std::vector<std::string>{rec});
}

TEST(DoorRunCommand, ProgramsNamedTheDosWayOrFoundOnThePath) {
  TestEnv env = StartTestSession();
  mkdir((env.dir + "TOOLS").c_str(), 0755);
  Script(env, "TOOLS/Mark.sh", "echo marked > '" + env.dir + "mark.out'\n");
  // The script is TOOLS/Mark.sh on disk. To reach it, the drive letter has to be dropped, the
  // backslash read as a separator and the letters matched without regard to case.
  DoorRunCommand("C:" + env.dir + "tools\\MARK.SH");
  EXPECT_EQ(ReadFile(env.dir + "mark.out"), "marked\n");

  // A bare name is looked up on PATH.
  const std::string path = env.dir + "TOOLS:" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  // The scratch directory goes in front of the old search path, so this Mark.sh is found before
  // any other of that name.
  EnvVar pathVar("PATH", path.c_str());
  HostDelete(env.dir + "mark.out");
  DoorRunCommand("Mark.sh");
  EXPECT_EQ(ReadFile(env.dir + "mark.out"), "marked\n");
}

TEST(DoorRunCommand, RunsInTheStartDirectoryAndComesBack) {
  TestEnv env = StartTestSession();
  const std::string start = env.dir + "start";
  mkdir(start.c_str(), 0755);
  ThisHost().info.StartCwd = start;
  const std::string here = HostCurrentDir();
  const std::string prog = Script(env, "where.sh", "pwd -P > '" + env.dir + "where.out'\n");
  DoorRunCommand(prog);
  char real[4096];
  // The script prints its directory with links resolved, so the expected path has to be resolved
  // too, in case the scratch directory lies behind a link.
  ASSERT_NE(realpath(start.c_str(), real), nullptr);
  EXPECT_EQ(ReadFile(env.dir + "where.out"), std::string(real) + "\n");
  EXPECT_EQ(HostCurrentDir(), here);
}

class RunWithRecords : public ::testing::Test {
 protected:
  TestEnv env;
  std::string exitInfoPath, userOnPath;
  void SetUp() override {
    env = StartTestSession();
    exitInfoPath = HostNativePath(ThisHost().info.ExitInfoPath);
    userOnPath = HostNativePath(ThisHost().info.SystemDir + "USERON.BBS");
    // The tests compare USERON.BBS before and after the run, which means nothing unless the
    // session found that file at its start.
    ASSERT_TRUE(ThisHost().info.UserOnFound);
  }
  // A program that keeps copies of the records it was given, then changes
  // the exit record: 77 minutes left, the wants-chat flag set, a new handle.
  std::string Patcher() {
    const std::string at = env.dir;
    // The copies are made first, so they show what the program was given. Each dd then overwrites
    // a few bytes in place, and conv=notrunc keeps the rest of the file. Octal 115 is 77, low byte
    // first; the handle is a length byte 3 and "Zed". The seek values must agree with
    // kMinutesLeft, kWantsChat and kHandle.
    return Script(env, "patch.sh",
                  "cp '" + exitInfoPath + "' '" + at +
                      "exitinfo.seen'\n"
                      "cp '" +
                      userOnPath + "' '" + at +
                      "useron.seen'\n"
                      "f='" +
                      exitInfoPath +
                      "'\n"
                      "printf '\\115\\000' | dd of=\"$f\" bs=1 seek=1293 conv=notrunc 2>/dev/null\n"
                      "printf '\\001' | dd of=\"$f\" bs=1 seek=1317 conv=notrunc 2>/dev/null\n"
                      "printf '\\003Zed' | dd of=\"$f\" bs=1 seek=507 conv=notrunc 2>/dev/null\n");
  }
};

TEST_F(RunWithRecords, TheProgramSeesTheSessionAndTheDoorSeesWhatItChanged) {
  // These values are set in memory only, so finding them in the program's copies proves that the
  // records were written out before it started.
  SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 42);
  SetRecString(ThisHost().exitInfo, kExitInfoSize, exitinfo::kHandle, 35, "Countess");
  DoorRunCommand(Patcher());

  const std::string seen = ReadFile(env.dir + "exitinfo.seen");
  ASSERT_EQ(seen.size(), kExitInfoSize);
  EXPECT_EQ(RecWord(reinterpret_cast<const uint8_t*>(seen.data()), exitinfo::kMinutesLeft), 42);
  // The field is a length byte and the text. The literal is split because the digits after \x05
  // would otherwise be read as part of the hex number.
  EXPECT_EQ(seen.substr(exitinfo::kWrittenTime, 6),
            "\x05"
            "10:00");
  // The who-is-on record was brought up to date before the run.
  const std::string seenUserOn = ReadFile(env.dir + "useron.seen");
  ASSERT_EQ(seenUserOn.size(), kUserOnSize);
  EXPECT_EQ(seenUserOn.substr(36, 9),
            "\x08"
            "Countess");

  // Read back afterwards, and the who-is-on record follows the new handle.
  EXPECT_EQ(RecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft), 77);
  EXPECT_EQ(ThisHost().exitInfo[exitinfo::kWantsChat], 1);
  EXPECT_EQ(ExitInfoString(exitinfo::kHandle), "Zed");
  // The program changed the handle in the exit record only. Finding it in USERON.BBS shows that
  // this file is written again after the exit record has been read back.
  EXPECT_EQ(ReadFile(userOnPath).substr(36, 4), "\x03Zed");
}

TEST_F(RunWithRecords, TheChatCodeClearsTheFlagTheProgramSet) {
  // The 77 minutes arrive while the flag the program set is 0, so the code takes effect after the
  // record is read back. Clearing the flag before the run would leave it at 1.
  DoorRunCommand(Patcher() + " *#");
  EXPECT_EQ(RecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft), 77);
  EXPECT_EQ(ThisHost().exitInfo[exitinfo::kWantsChat], 0);
}

// A link whose start and stop the test watches, and what the kit looked like
// at those moments.
struct WatchedLink {
  // The ranBefore fields hold what the latest call saw, so after a run ranBeforeInit speaks of the
  // restart and not of the first start. The marker is the file the program creates, and its
  // existence tells whether the program has run.
  int inits = 0, deinits = 0;
  bool ranBeforeDeinit = false, ranBeforeInit = false;
  bool frozenAtDeinit = false;
  std::string marker;
};
// The driver's callbacks capture nothing, so they reach the test through this global. It has to be
// reset before each link is started, or counts from an earlier test would remain.
WatchedLink watched;

const ComDriver kWatchedDriver = [] {
  LinkDriver d = SilentLinkDriver();
  d.init = [](LinkHandle&, uint16_t) {
    ++watched.inits;
    watched.ranBeforeInit = HostExists(watched.marker);
    return true;
  };
  d.deinit = [](LinkHandle&) {
    ++watched.deinits;
    watched.ranBeforeDeinit = HostExists(watched.marker);
    watched.frozenAtDeinit = ThisSession().keys.MinutesFrozen;
  };
  return d;
}();

class RunOnALink : public ::testing::Test {
 protected:
  TestEnv env;
  std::string prog;
  void SetUp() override {
    env = StartTestSession();
    // The reset comes before ComInit, so the first start counts as 1, and a restart after a run
    // brings it to 2.
    watched = WatchedLink{};
    watched.marker = env.dir + "ran.out";
    prog = Script(env, "run.sh", "echo ran > '" + watched.marker + "'\n");
    ThisHost().info.LocalMode = false;
    ThisHost().info.ComNumber = 1;
    // The driver has to be in place before ComInit, which starts the link through it.
    ComSetDriver(&kWatchedDriver);
    ThisHost().com.ComPort = 0;
    ComInit();
    ASSERT_EQ(watched.inits, 1);
  }
  void TearDown() override {
    ThisHost().com.ComPort = kNoPort;
    ComSetDriver(nullptr);
  }
};

TEST_F(RunOnALink, TheLinkIsReleasedForTheProgramAndStartedAgain) {
  DoorRunCommand(prog);
  EXPECT_EQ(watched.deinits, 1);
  // No marker at the stop and a marker at the restart place the program's whole run between the
  // two, with the caller's minutes already frozen when the link is let go.
  EXPECT_FALSE(watched.ranBeforeDeinit);
  EXPECT_TRUE(watched.frozenAtDeinit);
  EXPECT_EQ(watched.inits, 2);
  EXPECT_TRUE(watched.ranBeforeInit);
  EXPECT_EQ(ThisHost().com.ComPort, 0);
  EXPECT_NE(ComActiveDriver(), nullptr);
  EXPECT_FALSE(ThisSession().keys.MinutesFrozen);
}

// The program runs as before, but with *H the driver is neither stopped nor started again, so the
// count stays at the one start from SetUp.
TEST_F(RunOnALink, TheHoldCodeKeepsTheLinkOpen) {
  DoorRunCommand(prog + " *H");
  EXPECT_TRUE(HostExists(watched.marker));
  EXPECT_EQ(watched.deinits, 0);
  EXPECT_EQ(watched.inits, 1);
  EXPECT_NE(ComActiveDriver(), nullptr);
}

TEST_F(RunOnALink, AProgramThatCannotBeStartedLeavesTheSessionAsAfterARun) {
  const std::string here = HostCurrentDir();
  const std::string notExecutable = env.dir + "plain.txt";
  WriteFile(notExecutable, "just text\n");
  struct Case {
    std::string line, logged;
  };
  // The log names the program without its arguments, gives the system's reason, and shows the
  // control byte 07h as a question mark.
  const Case cases[] = {
      {env.dir + "no/such/program with args",
       "Unable to run " + env.dir + "no/such/program: No such file or directory"},
      {notExecutable, "Unable to run " + notExecutable + ": Permission denied"},
      {"quip-no-such-program-on-path", "Unable to run quip-no-such-program-on-path: No such file or directory"},
      {env.dir + "bell\x07name", "Unable to run " + env.dir + "bell?name: No such file or directory"},
  };
  for (const Case& c : cases) {
    // The counters start from 0 in each case, so a failed start must show exactly one release and
    // one restart, just like a run that worked.
    watched.inits = watched.deinits = 0;
    DoorRunCommand(c.line);
    EXPECT_EQ(watched.deinits, 1) << c.line;
    EXPECT_EQ(watched.inits, 1) << c.line;
    EXPECT_FALSE(ThisSession().keys.MinutesFrozen);
    EXPECT_EQ(HostCurrentDir(), here);
    const std::string log = ReadFile(env.dir + "VESK.LOG");
    EXPECT_NE(log.find(c.logged + "\r\n"), std::string::npos) << log;
  }
  // Nothing to run at all: nothing logged either.
  const std::string before = ReadFile(env.dir + "VESK.LOG");
  // A line of blanks holds no program name, so there is nothing to report and the log must not
  // change.
  DoorRunCommand("   ");
  EXPECT_EQ(ReadFile(env.dir + "VESK.LOG"), before);
}

TEST(DoorRunCommand, TheTimeAProgramTakesIsNotTheCallers) {
  TestEnv env = StartTestSession();
  SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 30);
  SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesUsed, 5);
  DoorCheckSession();
  // One tick short of the caller's next minute, and idle for a while.
  ThisSession().keys.MinuteTicks = kTicksPerMinute - 1;
  // With MinuteTicks one short of a full minute, a single tick charged to the caller would change
  // 30 minutes left to 29. The idle counters are set above 0 so that their reset by the run can be
  // seen.
  ThisSession().keys.IdleTicks = 2000;
  ThisSession().keys.IdleNotified = 1092;
  const uint32_t before = TickCount();
  DoorRunCommand(Script(env, "slow.sh", "sleep 0.3\n"));
  // Had the clock stood still during the run, the checks below would pass without proving
  // anything.
  ASSERT_GT(TickCount(), before) << "the wait for the program moves the clock";
  DoorCheckSession();
  EXPECT_EQ(RecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft), 30);
  EXPECT_EQ(RecWord(ThisHost().exitInfo, exitinfo::kMinutesUsed), 5);
  EXPECT_EQ(ThisSession().keys.MinuteTicks, kTicksPerMinute - 1);
  EXPECT_EQ(ThisSession().keys.IdleTicks, 0);
  EXPECT_EQ(ThisSession().keys.IdleNotified, 0);
  EXPECT_FALSE(ThisSession().keys.MinutesFrozen);
}

TEST(DoorRunCommandSignals, AnInterruptKeyBelongsToTheProgram) {
  // The signal handlers are installed in the child process only. The script sends both signals to
  // its parent, the session itself. The wait afterwards gives a pending request its chance to act,
  // so exit code 3 means the session outlived both.
  EXPECT_EXIT(
      {
        TestEnv env = StartTestSession();
        PlatformInstallSignals();
        DoorRunCommand(Script(env, "int.sh", "kill -INT $PPID\nkill -QUIT $PPID\n"));
        PlatformWaitForTick();
        std::fprintf(stderr, "still in the session\n");
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(3), "still in the session");
}

TEST(DoorRunCommandSignals, ATerminationRequestWaitsForTheProgramAndEndsAtTheNextWait) {
  // The script goes on for 0.2 seconds after sending the signal, so "program ended" shows that the
  // run was not cut short. The request is then acted on in the wait, with exit code 0; the lines
  // behind the wait would give 3.
  EXPECT_EXIT(
      {
        TestEnv env = StartTestSession();
        PlatformInstallSignals();
        const std::string done = env.dir + "done.out";
        DoorRunCommand(Script(env, "term.sh", "kill -TERM $PPID\nsleep 0.2\necho done > '" + done + "'\n"));
        std::fprintf(stderr, "program %s\n", HostExists(done) ? "ended" : "still running");
        PlatformWaitForTick();
        std::fprintf(stderr, "the signal was lost\n");
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "program ended");
}

}  // namespace
