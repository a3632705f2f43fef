// The sysop's wall commands through the real program: quipwall --wall-list
// [--raw] and --wall-delete N, with no host files, no caller and no screen.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/process_wait.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace {

struct Ran {
  int code = -1;
  std::string out, err;
};

// Runs the program in dir to its end with its outputs in pipes (or its
// standard output on a terminal) and no standard input; started, when given,
// gets its process number as soon as it runs.
Ran RunDoor(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
            bool outputOnTerminal = false, std::atomic<pid_t>* started = nullptr) {
  int out[2], err[2];
  int master = -1, slave = -1;
  if (outputOnTerminal) {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    out[0] = master;
    out[1] = slave;
  } else if (pipe2(out, O_CLOEXEC) != 0) {
    return {};
  }
  if (pipe2(err, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (started) *started = pid;
  close(out[1]);
  close(err[1]);
  Ran ran;
  // Both outputs are read as they come; a terminal reports EIO once the
  // program has closed it.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSafetyNetMs);
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? ran.out : ran.err).append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  if (open > 0) kill(pid, SIGKILL);  // it never ended: the code stays -1
  waitpid(pid, &status, 0);
  for (const pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  if (open == 0 && WIFEXITED(status)) ran.code = WEXITSTATUS(status);
  return ran;
}

std::string Coded(int colour, const std::string& text) {
  std::string out;
  for (char c : text) out += {static_cast<char>(colour + 40), c};
  return out;
}

// A wall of eleven entries, "e1" the oldest; entry 9 is empty and entry 4 is
// in black (hidden text), with a code page 437 glyph.
std::string SampleWall() {
  std::string bytes;
  for (int i = 1; i <= 11; ++i) {
    if (i == 9) {
      bytes += " \r\n(\r\n";
    } else if (i == 4) {
      bytes += "Ghost \xE8 \r\n" + Coded(0, "hidden \xFE") + "\r\n";
    } else {
      bytes += "e" + std::to_string(i) + " \xE8 \r\n" + Coded(i, "line " + std::to_string(i)) + "\r\n";
    }
  }
  return bytes;
}

// The door's own directory, holding only the program and its wall: no host
// files, no configuration.
class WallAdmin : public ::testing::Test {
 protected:
  std::string dir, door, wall;
  void SetUp() override {
    dir = MakeScratchDir();
    const std::string node = MakeNodeDir(QUIPWALL_BIN, false);
    door = dir + "quipwall";
    ASSERT_EQ(rename((node + "quipwall").c_str(), door.c_str()), 0);
    wall = dir + "QUIPWALL.DAT";
    WriteFile(wall, SampleWall());
  }
};

const char* const kListing =
    " 1  e11 \xCE\xA6 line 11\n"
    " 2  e10 \xCE\xA6 line 10\n"
    " 3  (empty)\n"
    " 4  e8 \xCE\xA6 line 8\n"
    " 5  e7 \xCE\xA6 line 7\n"
    " 6  e6 \xCE\xA6 line 6\n"
    " 7  e5 \xCE\xA6 line 5\n"
    " 8  Ghost \xCE\xA6 hidden \xE2\x96\xA0\n"
    " 9  e3 \xCE\xA6 line 3\n"
    "10  e2 \xCE\xA6 line 2\n"
    "11  e1 \xCE\xA6 line 1\n";

TEST_F(WallAdmin, ListShowsTheEntriesNewestFirst) {
  const Ran ran = RunDoor(door, "/", {"--wall-list"});
  EXPECT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.out, kListing);
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(ReadFile(wall), SampleWall());
  EXPECT_EQ(DirectoryNames(dir), (std::set<std::string>{"QUIPWALL.DAT", "quipwall"}));
}

TEST_F(WallAdmin, RawShowsTheStoredBytes) {
  std::string bytes = SampleWall();
  // A hand-made entry with bytes a terminal would act on.
  bytes.replace(bytes.rfind("e11"), 3, "\x1b[2J\"x\\");
  WriteFile(wall, bytes);
  const Ran ran = RunDoor(door, "/", {"--raw", "--wall-list"});
  EXPECT_EQ(ran.code, 0) << ran.err;
  const std::string expectedStart =
      " 1  author \"\\x1B[2J\\x22x\\x5C \\xE8 \"\n"
      "    line   \"3l3i3n3e3 3131\"\n"
      " 2  author \"e10 \\xE8 \"\n"
      "    line   \"2l2i2n2e2 2120\"\n"
      " 3  author \" \"\n"
      "    line   \"(\"\n";
  EXPECT_EQ(ran.out.substr(0, expectedStart.size()), expectedStart);
  EXPECT_EQ(CountLines(ran.out), 22);
  EXPECT_EQ(ran.out.find('\x1b'), std::string::npos);
  // And the plain listing shows that escape as its PC glyph, not as an escape.
  const Ran plain = RunDoor(door, "/", {"--wall-list"});
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
  const std::string shown = " 1  \xE2\x86\x90[2J";
  EXPECT_EQ(plain.out.substr(0, shown.size()), shown);
}

TEST_F(WallAdmin, DeleteRemovesOneEntryAndKeepsEleven) {
  Ran ran = RunDoor(door, "/", {"--wall-delete", "2"});
  EXPECT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.out, "deleted 2  e10 \xCE\xA6 line 10\n");
  EXPECT_EQ(ran.err, "");
  std::string file = ReadFile(wall);
  EXPECT_EQ(CountLines(file), 22);
  // An empty entry at the oldest end, the rest in their order.
  EXPECT_EQ(file.substr(0, 6), " \r\n(\r\n");
  ran = RunDoor(door, "/", {"--wall-list"});
  const std::string newest = " 1  e11 \xCE\xA6 line 11\n 2  (empty)\n 3  e8 ";
  const std::string oldest = "10  e1 \xCE\xA6 line 1\n11  (empty)\n";
  EXPECT_EQ(ran.out.substr(0, newest.size()), newest);
  EXPECT_EQ(ran.out.substr(ran.out.size() - oldest.size()), oldest);
  // The oldest, written the other way.
  ran = RunDoor(door, "/", {"--wall-delete=10"});
  EXPECT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.out, "deleted 10  e1 \xCE\xA6 line 1\n");
  file = ReadFile(wall);
  EXPECT_EQ(CountLines(file), 22);
  EXPECT_EQ(file.substr(0, 12), " \r\n(\r\n \r\n(\r\n");
  EXPECT_EQ(DirectoryNames(dir), (std::set<std::string>{"QUIPWALL.DAT", "quipwall"}));
}

TEST_F(WallAdmin, BadCommandLinesSayWhatIsWrongAndChangeNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"--wall-delete"},
      {"--wall-delete", "0"},
      {"--wall-delete", "12"},
      {"--wall-delete", "x"},
      {"--wall-delete", "3x"},
      {"--wall-delete", "-1"},
      {"--wall-delete", " 3"},
      {"--wall-delete="},
      {"--wall-list", "--wall-delete", "1"},
      {"--wall-list", "--wall-list"},
      {"--wall-list", "2"},
      {"1", "--wall-list"},
      {"--raw"},
      {"1", "--raw"},
      {"--wall-delete", "1", "--raw"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    const Ran ran = RunDoor(door, dir, args);
    EXPECT_EQ(ran.code, 2) << shown;
    EXPECT_EQ(ran.out, "") << shown;
    EXPECT_EQ(ran.err.rfind("quipwall: ", 0), 0u) << shown << ": " << ran.err;
    EXPECT_EQ(CountLines(ran.err), 1) << shown << ": " << ran.err;
    EXPECT_EQ(ReadFile(wall), SampleWall()) << shown;
    EXPECT_EQ(DirectoryNames(dir), (std::set<std::string>{"QUIPWALL.DAT", "quipwall"})) << shown;
  }
}

// A wall no caller has made yet lists as eleven empty entries (an empty wall
// is no error); there is nothing to delete. Neither makes the file.
TEST_F(WallAdmin, WithoutAWallFileNothingIsMade) {
  ASSERT_EQ(unlink(wall.c_str()), 0);
  const Ran listed = RunDoor(door, "/", {"--wall-list"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  std::string empty;
  for (int n = 1; n <= 11; ++n) empty += (n < 10 ? " " : "") + std::to_string(n) + "  (empty)\n";
  EXPECT_EQ(listed.out, empty);
  EXPECT_EQ(listed.err, "");
  const Ran deleted = RunDoor(door, "/", {"--wall-delete", "1"});
  EXPECT_EQ(deleted.code, 1);
  EXPECT_EQ(deleted.out, "");
  EXPECT_NE(deleted.err.find(wall + ": No such file or directory"), std::string::npos) << deleted.err;
  EXPECT_EQ(DirectoryNames(dir), std::set<std::string>{"quipwall"});
}

// On the sysop's terminal the listing is plain lines: the full-screen view
// never starts (it would switch screens and clear them first).
TEST_F(WallAdmin, OnATerminalTheListingIsPlainText) {
  const Ran ran = RunDoor(door, "/", {"--wall-list"}, true);
  EXPECT_EQ(ran.code, 0) << ran.err;
  std::string expected;
  for (const char* p = kListing; *p; ++p) expected += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
  EXPECT_EQ(ran.out, expected);
}

// A delete takes the lock a node adding a line holds, and then works on the
// wall as that node left it.
TEST_F(WallAdmin, DeleteWaitsForTheWallsLockAndSeesTheNewestWall) {
  const int held = open(wall.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_SETLK, &lk), 0);
  Ran ran;
  std::atomic<pid_t> deleting{0};
  std::thread deleter([&] { ran = RunDoor(door, "/", {"--wall-delete", "1"}, false, &deleting); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSafetyNetMs);
  while (deleting == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(WaitUntilWaitingForLock(deleting, wall, kSafetyNetMs));
  // Still waiting. (Read through the locking descriptor: closing any other
  // descriptor of the file would drop this process's lock.)
  char buf[4096];
  const ssize_t n = pread(held, buf, sizeof buf, 0);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), SampleWall());
  // The node holding the lock puts a new wall in place, then lets go.
  std::string added = SampleWall().substr(SampleWall().find("\r\n", SampleWall().find("\r\n") + 2) + 2);
  added += "Node2 \xE8 \r\n" + Coded(7, "fresh") + "\r\n";
  WriteFile(wall + ".new", added);  // another file: the lock stays
  ASSERT_EQ(rename((wall + ".new").c_str(), wall.c_str()), 0);
  close(held);
  deleter.join();
  EXPECT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.out, "deleted 1  Node2 \xCE\xA6 fresh\n");
  const std::string file = ReadFile(wall);
  EXPECT_EQ(CountLines(file), 22);
  const std::string last = "e11 \xE8 \r\n" + Coded(11, "line 11") + "\r\n";
  EXPECT_EQ(file.substr(file.size() - last.size()), last);
}

}  // namespace
