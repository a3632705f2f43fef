// The real door started by a DOOR32.SYS host: the drop file in the node's
// directory, the caller's socket inherited, no Remote Access file anywhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "platform/hostfs.h"
#include "support/caller_line.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace {

// The eleven lines, with the fields a test changes.
struct Door32Lines {
  std::string comm = "2";
  std::string handle = "3";
  std::string baud = "38400";
  std::string emulation = "1";
  std::string node = "3";
  std::string handleName = "Countess";
  std::string end = "\r\n";
  std::string mark;  // before the first line
  std::string Text() const {
    std::string text = mark;
    for (const std::string& line :
         {comm, handle, baud, std::string("TestBBS 1.0"), std::string("7"), std::string("Ada Lovelace"), handleName,
          std::string("100"), std::string("30"), emulation, node})
      text += line + end;
    return text;
  }
};

std::string Art() { return std::string(QUIP_SOURCE_DIR) + "/door/art/"; }

struct Door32Run {
  std::string doorDir, nodeDir;
  int hostEnd;    // the host's own copy of the caller's socket
  int lentFlags;  // its file flags before the door started
  int lentOwner;  // and the process its signals go to
  RunningProgram door;
  Caller caller;
};

Door32Run Start(const Door32Lines& lines, const std::string& fileName = "DOOR32.SYS",
                std::vector<std::string> args = {}) {
  Door32Run r{MakeDoorDir(QUIPWALL_BIN, true, Art()), MakeScratchDir(), -1, -1, -1, {}, {-1, {}}};
  WriteFile(r.nodeDir + fileName, lines.Text());
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  args.insert(args.end(), {"--screen-dump", r.doorDir + "screen.bin"});
  r.lentFlags = fcntl(sv[1], F_GETFL);
  r.lentOwner = fcntl(sv[1], F_GETOWN);
  r.door = StartProgram(r.doorDir + "quipwall", r.nodeDir, args, sv[1]);
  r.hostEnd = sv[1];
  r.caller.fd = sv[0];
  return r;
}

TEST(Door32Host, EachEmulationWritesALineAndNothingOfAHostIsWritten) {
  struct Case {
    const char* emulation;
    const char* picture;
  };
  const Case cases[] = {{"1", "quipwall.ANS"}, {"2", "quipwall.AVT"}, {"0", "quipwall.ASC"}, {"4", "quipwall.ANS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("emulation ") + c.emulation);
    Door32Lines lines;
    lines.emulation = c.emulation;
    Door32Run r = Start(lines, "DOOR32.SYS");
    ASSERT_TRUE(r.caller.WaitFor("QUiT", kSafetyNetMs)) << ReadFile(r.doorDir + "VESK.LOG");
    // A plain caller gets the picture's rows from the top, drawn as a whole
    // screen; the others the file itself.
    const std::string picture = ReadFile(Art() + c.picture);
    size_t banner = 0;
    for (int row = 1; row < 5; ++row) banner = picture.find("\r\n", banner) + 2;
    const bool plain = std::string(c.emulation) == "0";
    EXPECT_NE(r.caller.received.find(plain ? picture.substr(0, banner) : picture), std::string::npos);
    r.caller.ChooseHandle();
    // A plain caller's screen scrolls under the wall: the author line's
    // bytes tell that the entry has begun.
    if (plain) {
      ASSERT_TRUE(r.caller.WaitFor("Countess \xE8 ", kSafetyNetMs));
    } else {
      ASSERT_TRUE(WaitForDumpRow(r.doorDir + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
    }
    // Backspace as today's terminals send it (DEL), and their Delete key.
    r.caller.Type("Hi alx\x7fl!\x1b[3~\r");
    ProgramRun run = FinishProgram(r.door, kSafetyNetMs);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(ReadFile(r.doorDir + "QUIPWALL.DAT").find("Countess \xE8 \r\n"), std::string::npos);
    const std::string log = ReadFile(r.doorDir + "VESK.LOG");
    EXPECT_NE(log.find(" RA03 \xEDQUiPWALLER\xED Ada Lovelace wrote: Hi all\r\n"), std::string::npos) << log;
    // The node directory holds what the host put there, and the door's
    // directory nothing of a host's.
    EXPECT_EQ(DirectoryNames(r.nodeDir), std::set<std::string>{"DOOR32.SYS"});
    for (const char* name : {"EXITINFO.BBS", "USERON.BBS", "UserDoes.3", "USERDOES.3", "DORINFO1.DEF"})
      EXPECT_FALSE(HostExists(r.doorDir + name)) << name;
    // The host takes its caller back on the socket as it lent it.
    EXPECT_EQ(fcntl(r.hostEnd, F_GETFL), r.lentFlags);
    EXPECT_EQ(fcntl(r.hostEnd, F_GETOWN), r.lentOwner);
    ASSERT_EQ(write(r.hostEnd, "back at the BBS", 15), 15);
    EXPECT_TRUE(r.caller.WaitFor("back at the BBS", kSafetyNetMs));
    close(r.hostEnd);
    close(r.caller.fd);
  }
}

// Comm type 1: a serial line, here a pseudo-terminal named by its path.
TEST(Door32Host, ASerialLineNamedByItsDevicePath) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  Door32Lines lines;
  lines.comm = "1";
  lines.handle = name;
  const std::string doorDir = MakeDoorDir(QUIPWALL_BIN, true);
  const std::string nodeDir = MakeScratchDir();
  WriteFile(nodeDir + "door32.sys", lines.Text());
  RunningProgram door = StartProgram(doorDir + "quipwall", nodeDir, {"--door32", nodeDir + "door32.sys"});
  close(slave);
  Caller caller{master, {}};
  ASSERT_TRUE(caller.WaitFor("QUiT", kSafetyNetMs)) << ReadFile(doorDir + "VESK.LOG");
  caller.Type("\r");  // QUIT
  EXPECT_EQ(FinishProgram(door, kSafetyNetMs).exitCode, 0);
  EXPECT_EQ(DirectoryNames(nodeDir), std::set<std::string>{"door32.sys"});
  close(master);
}

// Found in the node directory in any case, with no Remote Access host
// around; the log where the sysop says.
TEST(Door32Host, ADropFileInTheNodeDirectoryIsFoundAndTheLogGoesWhereTold) {
  const std::string logDir = MakeScratchDir();
  Door32Lines lines;
  lines.node = "7";
  Door32Run r = Start(lines, "door32.sys", {"--log", logDir + "door.log"});
  ASSERT_TRUE(r.caller.WaitFor("QUiT", kSafetyNetMs));
  r.caller.ChooseHandle();
  ASSERT_TRUE(WaitForDumpRow(r.doorDir + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
  r.caller.Type("Hi\r");
  EXPECT_EQ(FinishProgram(r.door, kSafetyNetMs).exitCode, 0);
  // The node tag is the drop file's.
  EXPECT_NE(ReadFile(logDir + "door.log").find(" RA07 \xEDQUiPWALLER\xED Ada Lovelace wrote: Hi\r\n"),
            std::string::npos);
  EXPECT_FALSE(HostExists(r.doorDir + "VESK.LOG"));
  EXPECT_EQ(DirectoryNames(r.nodeDir), std::set<std::string>{"door32.sys"});
  close(r.hostEnd);
  close(r.caller.fd);
}

// The door's own log in UTF-8 with LF when asked; the host's log of a Remote
// Access node keeps its code page and CR LF whatever the option says.
TEST(Door32Host, TheDoorsOwnLogMayBeUtf8) {
  Door32Lines lines;
  Door32Run r = Start(lines, "DOOR32.SYS", {"--log-charset", "utf8"});
  ASSERT_TRUE(r.caller.WaitFor("QUiT", kSafetyNetMs)) << ReadFile(r.doorDir + "VESK.LOG");
  r.caller.ChooseHandle();
  ASSERT_TRUE(WaitForDumpRow(r.doorDir + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
  r.caller.Type("Hi\r");
  EXPECT_EQ(FinishProgram(r.door, kSafetyNetMs).exitCode, 0);
  const std::string log = ReadFile(r.doorDir + "VESK.LOG");
  EXPECT_NE(log.find(" RA03 \xCF\x86QUiPWALLER\xCF\x86 Ada Lovelace wrote: Hi\n"), std::string::npos) << log;
  EXPECT_EQ(log.find('\r'), std::string::npos) << log;
  close(r.hostEnd);
  close(r.caller.fd);

  const std::string dir = MakeNodeDir(QUIPWALL_BIN);
  const std::string dump = dir + "screen.bin";
  RunningProgram door = StartProgram(dir + "quipwall", dir, {"1", "--log-charset", "utf8", "--screen-dump", dump});
  // Each key once the screen asks for it.
  EXPECT_TRUE(WaitForDumpRow(dump, 23, "QUiT", kSafetyNetMs));
  EXPECT_TRUE(ChooseHandleOnKeyboard(door, dump));
  EXPECT_TRUE(TypeWhenShown(door, dump, 23, "Use Arrows to Choose Color", "Hi\r", kSafetyNetMs));
  EXPECT_EQ(FinishProgram(door, kSafetyNetMs).exitCode, 0);
  const std::string hostLog = ReadFile(dir + "QUIPWALL.LOG");
  EXPECT_NE(hostLog.find(" RA01 \xEDQUiPWALLER\xED Demo Caller wrote: Hi\r\n"), std::string::npos) << hostLog;
}

// A host that writes CR line ends, a byte order mark and the caller's handle
// in UTF-8: the wall gets the handle in its own code page.
TEST(Door32Host, AUtf8DropFileGivesTheWallItsCodePage) {
  Door32Lines lines;
  lines.end = "\r";
  lines.handleName = "J\xC3\xBCrgen";
  lines.mark = "\xEF\xBB\xBF";
  Door32Run r = Start(lines, "DOOR32.SYS");
  ASSERT_TRUE(r.caller.WaitFor("QUiT", kSafetyNetMs)) << ReadFile(r.doorDir + "VESK.LOG");
  r.caller.ChooseHandle();
  ASSERT_TRUE(WaitForDumpRow(r.doorDir + "screen.bin", 23, "Use Arrows to Choose Color", kSafetyNetMs));
  r.caller.Type("Hi\r");
  EXPECT_EQ(FinishProgram(r.door, kSafetyNetMs).exitCode, 0);
  EXPECT_NE(ReadFile(r.doorDir + "QUIPWALL.DAT").find("J\x81rgen \xE8 \r\n"), std::string::npos);
  close(r.hostEnd);
  close(r.caller.fd);
}

// A drop file the door cannot use: one line naming the file and the line, on
// standard error (the sysop's terminal when there is one) and in the log; a
// non-zero exit; no file of the door's or a host's written.
TEST(Door32Host, ABadDropFileIsRefusedWithOneLine) {
  struct Case {
    const char* what;
    std::string text;  // empty: no file at all
    const char* expected;
  };
  Door32Lines cut;
  Door32Lines word;
  word.baud = "fast";
  Door32Lines closed;
  closed.handle = "9";  // nothing open there
  Door32Lines pipe;
  pipe.handle = "0";  // the door's standard input: a pipe, not a socket
  const std::string full = Door32Lines{}.Text();
  const Case cases[] = {
      {"missing", "", ": cannot be read (No such file or directory)"},
      {"cut short", full.substr(0, full.find("Countess")), ", line 7 (handle): missing: the file ends after line 6"},
      {"a word for a number", word.Text(), ", line 3 (baud rate): \"fast\" is not a number"},
      {"a closed handle", closed.Text(), ", line 2 (comm handle): descriptor 9 is not open"},
      {"a handle that is a pipe", pipe.Text(), ", line 2 (comm handle): descriptor 0 is not a socket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string doorDir = MakeDoorDir(QUIPWALL_BIN, true);
    const std::string nodeDir = MakeScratchDir();
    const std::string file = nodeDir + "door32.sys";
    if (!c.text.empty()) WriteFile(file, c.text);
    RunningProgram p = StartProgram(doorDir + "quipwall", nodeDir, {"--door32", file}, -1, true);
    ProgramRun run = FinishProgram(p, kSafetyNetMs);
    EXPECT_EQ(run.exitCode, 1);
    const std::string line = file + c.expected;
    EXPECT_EQ(run.errors, "quipwall: " + line + "\n");
    EXPECT_NE(ReadFile(doorDir + "VESK.LOG").find(" RA01 " + line + "\r\n"), std::string::npos);
    EXPECT_EQ(DirectoryNames(nodeDir), c.text.empty() ? std::set<std::string>{} : std::set<std::string>{"door32.sys"});
    EXPECT_EQ(DirectoryNames(doorDir), (std::set<std::string>{"quipwall", "QUIPWALL.CFG", "VESK.LOG"}));
  }
}

}  // namespace

namespace {

// What a host may hand the door as descriptor 3 in place of a caller's
// connection. Each is made for real; the test's end, if any, is kept open
// for the run.
enum class NotACaller { ListeningTcp, Udp, UnconnectedTcp, Pipe, Closed, RegularFile };

struct Handed {
  int give = -1;  // the program's descriptor 3
  int keep = -1;  // the test's own end
};

Handed Make(NotACaller kind) {
  Handed h;
  switch (kind) {
    case NotACaller::ListeningTcp: {
      h.give = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      EXPECT_EQ(bind(h.give, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
      EXPECT_EQ(listen(h.give, 1), 0);
      break;
    }
    case NotACaller::Udp: {
      // Even one with a peer: a datagram socket carries no caller.
      h.give = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_port = htons(9);
      at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      EXPECT_EQ(connect(h.give, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
      break;
    }
    case NotACaller::UnconnectedTcp: h.give = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); break;
    case NotACaller::Pipe: {
      int p[2];
      EXPECT_EQ(pipe2(p, O_CLOEXEC), 0);
      h = {p[0], p[1]};
      break;
    }
    case NotACaller::Closed: break;
    case NotACaller::RegularFile: {
      const std::string file = MakeScratchDir() + "caller.txt";
      WriteFile(file, "not a caller\r\n");
      h.give = open(file.c_str(), O_RDWR | O_CLOEXEC);
      break;
    }
  }
  return h;
}

struct NotACallerCase {
  const char* what;
  NotACaller kind;
  const char* fault;  // as said of descriptor 3
};

const NotACallerCase kNotACaller[] = {
    {"a listening TCP socket", NotACaller::ListeningTcp,
     "descriptor 3 is a listening socket, not a caller's connection"},
    {"a UDP socket", NotACaller::Udp, "descriptor 3 is not a stream socket"},
    {"an unconnected TCP socket", NotACaller::UnconnectedTcp, "descriptor 3 is a socket with no caller connected"},
    {"a pipe", NotACaller::Pipe, "descriptor 3 is not a socket"},
    {"a closed descriptor", NotACaller::Closed, "descriptor 3 is not open"},
    {"a regular file", NotACaller::RegularFile, "descriptor 3 is not a socket"},
};

ProgramRun RunWith(const std::string& doorDir, const std::string& nodeDir, const std::vector<std::string>& args,
                   NotACaller kind) {
  const Handed h = Make(kind);
  RunningProgram p = StartProgram(doorDir + "quipwall", nodeDir, args, h.give, true);
  if (h.give >= 0) close(h.give);
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  if (h.keep >= 0) close(h.keep);
  return run;
}

// Only a connected stream socket is a caller: anything else a host hands
// over ends the door at once, by the option or the drop file's line that
// named it, and nothing of the door's is written.
TEST(Door32Host, OnlyAConnectedStreamSocketIsTheCallersLink) {
  for (const NotACallerCase& c : kNotACaller) {
    SCOPED_TRACE(c.what);
    for (const char* option : {"--socket", "--telnet"}) {
      const std::string doorDir = MakeDoorDir(QUIPWALL_BIN, true);
      ProgramRun run = RunWith(doorDir, doorDir, {option, "3"}, c.kind);
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.errors, std::string("quipwall: ") + option + " 3: " + c.fault + "\n");
      EXPECT_EQ(DirectoryNames(doorDir), (std::set<std::string>{"quipwall", "QUIPWALL.CFG"}));
    }
    const std::string doorDir = MakeDoorDir(QUIPWALL_BIN, true);
    const std::string nodeDir = MakeScratchDir();
    const std::string file = nodeDir + "DOOR32.SYS";
    WriteFile(file, Door32Lines{}.Text());
    ProgramRun run = RunWith(doorDir, nodeDir, {"--door32", file}, c.kind);
    EXPECT_EQ(run.exitCode, 1);
    const std::string line = file + ", line 2 (comm handle): " + c.fault;
    EXPECT_EQ(run.errors, "quipwall: " + line + "\n");
    EXPECT_NE(ReadFile(doorDir + "VESK.LOG").find(" RA01 " + line + "\r\n"), std::string::npos)
        << ReadFile(doorDir + "VESK.LOG");
    EXPECT_EQ(DirectoryNames(nodeDir), std::set<std::string>{"DOOR32.SYS"});
    EXPECT_EQ(DirectoryNames(doorDir), (std::set<std::string>{"quipwall", "QUIPWALL.CFG", "VESK.LOG"}));
  }
}

// Comm type 1 names a terminal device; anything else is refused by line 2,
// never tried as another port.
TEST(Door32Host, ASerialLineIsATerminalDeviceOrNothing) {
  const std::string scratch = MakeScratchDir();
  WriteFile(scratch + "ttyS9", "a file\r\n");
  struct Case {
    std::string handle;
    std::string fault;
  };
  const Case cases[] = {
      {"/dev/null", "/dev/null: not a terminal device"},
      {scratch + "ttyS9", scratch + "ttyS9: not a terminal device"},
      {scratch, scratch + ": not a terminal device"},
      {scratch + "none", scratch + "none: No such file or directory"},
      {"COM255", "COM255, /dev/ttyS254: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    Door32Lines lines;
    lines.comm = "1";
    lines.handle = c.handle;
    const std::string doorDir = MakeDoorDir(QUIPWALL_BIN, true);
    const std::string nodeDir = MakeScratchDir();
    const std::string file = nodeDir + "door32.sys";
    WriteFile(file, lines.Text());
    RunningProgram p = StartProgram(doorDir + "quipwall", nodeDir, {"--door32", file}, -1, true);
    ProgramRun run = FinishProgram(p, kSafetyNetMs);
    EXPECT_EQ(run.exitCode, 1);
    const std::string line = file + ", line 2 (comm handle): " + c.fault;
    EXPECT_EQ(run.errors, "quipwall: " + line + "\n");
    EXPECT_EQ(DirectoryNames(nodeDir), std::set<std::string>{"door32.sys"});
  }
}

// A terminal device that passes the checks and still cannot be opened (a
// pseudo-terminal nobody holds): the sysop is told it is the drop file's
// line, not a port of some other file.
TEST(Door32Host, ASerialLineThatWillNotOpenIsNamedAsTheDropFilesLine) {
  const std::string device = MakeScratchDir() + "pts";
  if (mknod(device.c_str(), S_IFCHR | 0600, makedev(136, 1048000)) != 0)
    GTEST_SKIP() << "cannot make a device node here";
  Door32Lines lines;
  lines.comm = "1";
  lines.handle = device;
  const std::string doorDir = MakeDoorDir(QUIPWALL_BIN, true);
  const std::string nodeDir = MakeScratchDir();
  WriteFile(nodeDir + "door32.sys", lines.Text());
  RunningProgram p = StartProgram(doorDir + "quipwall", nodeDir, {"--door32", nodeDir + "door32.sys"}, -1, true);
  ProgramRun run = FinishProgram(p, kSafetyNetMs);
  EXPECT_EQ(run.errors, "quipwall: Unable to initialize fossil driver!!\nquipwall: the caller's line of DOOR32.SYS, " +
                            device + ", could not be started\n");
  EXPECT_NE(run.exitCode, -1);
}

}  // namespace
