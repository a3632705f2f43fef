// The ready launchers of examples/launchers, run as a sysop runs them: the
// socat line serving the door on a real TCP port, reached by a scripted
// telnet client and by the real telnet program in a terminal (tmux).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/caller_line.h"
#include "support/run_program.h"
#include "support/tcp_port.h"
#include "support/test_env.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Shell(const std::string& command);

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

bool Installed(const char* program) { return !Shell(std::string("command -v ") + program).empty(); }

// The socat launcher serving a fresh door directory on a free port, for as
// long as the record lives (a failed assertion stops it too).
struct Served {
  std::string doorDir;
  int port;
  RunningProgram socat;
  std::string tmux;  // the tmux command on a server of its own, when one is used

  Served() : doorDir(MakeDoorDir(QUIPWALL_BIN, true, std::string(QUIP_SOURCE_DIR) + "/door/art/")), port(FreePort()) {
    setenv("QUIPWALL_DIR", doorDir.c_str(), 1);
    setenv("QUIPWALL_PORT", std::to_string(port).c_str(), 1);
    setenv("QUIPWALL_BIND", "127.0.0.1", 1);
    socat = StartProgram(std::string(QUIP_SOURCE_DIR) + "/examples/launchers/quipwall-socat.sh", doorDir, {}, -1, true);
    unsetenv("QUIPWALL_DIR");
    unsetenv("QUIPWALL_PORT");
    unsetenv("QUIPWALL_BIND");
  }
  ~Served() {
    if (!tmux.empty()) Shell(tmux + "kill-server 2>/dev/null");
    kill(socat.pid, SIGTERM);
    FinishProgram(socat, kSafetyNetMs);
  }
};

bool WaitForFile(const std::string& path, const std::string& text, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < deadline) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(SocatLauncher, ATelnetClientOnARealConnectionWritesALine) {
  if (!Installed("socat")) GTEST_SKIP() << "socat is not installed";
  Served s;
  Caller caller{ConnectLoopback(s.port, kSafetyNetMs), {}};
  ASSERT_GE(caller.fd, 0);
  // The door asks for character mode; the client agrees.
  ASSERT_TRUE(caller.WaitFor("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03", kSafetyNetMs));
  caller.Type("\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x03");
  // The charset look (auto): this terminal speaks UTF-8.
  ASSERT_TRUE(caller.WaitFor("\x1b[6n", kSafetyNetMs));
  caller.Type("\x1b[3;2R");
  ASSERT_TRUE(caller.WaitFor("QUiT", kSafetyNetMs));
  const size_t chosen = caller.received.size();
  caller.ChooseHandle();
  // The line entry has begun once the author is drawn: the separator (U+03A6
  // in UTF-8) behind the name, then the typing colour.
  ASSERT_TRUE(caller.WaitForNew(chosen, " \xCE\xA6 \x1b[1;37m", kSafetyNetMs));
  // Enter as a telnet client sends it: CR NUL.
  caller.Type(std::string("caf\xC3\xA9\r\0", 7));
  EXPECT_TRUE(caller.WaitForClose(kSafetyNetMs));
  EXPECT_NE(caller.received.find("\xCE\xA6"), std::string::npos);
  EXPECT_TRUE(WaitForFile(s.doorDir + "VESK.LOG", "Guest Caller wrote: caf\x82\r\n", kSafetyNetMs))
      << ReadFile(s.doorDir + "VESK.LOG");
  EXPECT_NE(ReadFile(s.doorDir + "QUIPWALL.DAT").find("Guest \xE8 \r\n"), std::string::npos);
  close(caller.fd);
}

// The telnet program in a UTF-8 terminal: it goes to character mode (keys
// arrive one at a time, nothing is echoed twice), arrows and Backspace work,
// the banner's blocks and the separators show, and "é" is stored as 82h.
TEST(SocatLauncher, TheRealTelnetClientInATerminal) {
  if (!Installed("socat") || !Installed("telnet") || !Installed("tmux"))
    GTEST_SKIP() << "socat, telnet or tmux missing";
  Served s;
  const int probe = ConnectLoopback(s.port, kSafetyNetMs);  // the launcher is listening
  ASSERT_GE(probe, 0);
  close(probe);
  const std::string tmux = "tmux -L quipwall-test-" + std::to_string(getpid()) + " ";
  s.tmux = tmux;
  Shell(tmux + "new-session -d -s t -x 100 -y 30 'env LANG=C.UTF-8 LC_ALL=C.UTF-8 telnet 127.0.0.1 " +
        std::to_string(s.port) + "'");
  auto screen = [&] { return Shell(tmux + "capture-pane -p -t t"); };
  // With colours: the pane's text with the terminal's own SGR codes.
  auto colouredScreen = [&] { return Shell(tmux + "capture-pane -e -p -t t"); };
  auto waitScreen = [&](const std::string& text, bool coloured = false) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kSafetyNetMs);
    while (Clock::now() < deadline) {
      if ((coloured ? colouredScreen() : screen()).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  ASSERT_TRUE(waitScreen("QUiT")) << screen();
  EXPECT_NE(screen().find("\u2588\u2588\u2588\u2588\u2588"), std::string::npos);  // the banner's blocks
  // Keys the wall screen does not use: a client echoing by itself would
  // show them.
  Shell(tmux + "send-keys -t t -l zqzq");
  // Right behind them: once HANDLE shows chosen (on blue), the door has had
  // them, and the client's own echo would have shown them before it sent
  // Right at all.
  Shell(tmux + "send-keys -t t Right");
  ASSERT_TRUE(waitScreen("\x1b[44m   HANDLE   ", true)) << colouredScreen();
  EXPECT_EQ(screen().find("zqzq"), std::string::npos) << screen();
  Shell(tmux + "send-keys -t t Enter");
  ASSERT_TRUE(waitScreen("Use Arrows to Choose Color \u03a6 Current:")) << screen();
  // One key at a time: each shows before Enter.
  Shell(tmux + "send-keys -t t -l cafx");
  ASSERT_TRUE(waitScreen("Guest \u03a6 cafx")) << screen();
  Shell(tmux + "send-keys -t t BSpace");
  Shell(tmux + "send-keys -t t -l \u00e9");
  ASSERT_TRUE(waitScreen("Guest \u03a6 caf\u00e9")) << screen();
  EXPECT_EQ(screen().find("ccaaff"), std::string::npos);
  Shell(tmux + "send-keys -t t Enter");
  EXPECT_TRUE(WaitForFile(s.doorDir + "VESK.LOG", "Guest Caller wrote: caf\x82\r\n", kSafetyNetMs))
      << ReadFile(s.doorDir + "VESK.LOG");
  EXPECT_NE(ReadFile(s.doorDir + "QUIPWALL.DAT").find("Guest \xE8 \r\n"), std::string::npos);
}

}  // namespace
