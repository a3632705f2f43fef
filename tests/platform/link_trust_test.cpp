// Files the program reads and writes where other users may create names: a
// symbolic link is followed only when its owner is the program's user or the
// directory's owner; a FIFO or a device at a name is refused at once, for
// reading as for writing, and each refusal is reported.
#include "platform/link_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/file_refusal.h"
#include "platform/file_replace.h"
#include "platform/hostfs.h"
#include "support/test_env.h"

namespace {

// Users the test runs as (root) is not: the one who plants links, and a
// third one who may own a directory.
constexpr uid_t kOther = 65534;
constexpr uid_t kThird = 12345;

std::vector<std::string> Reports;
void Collect(void* reports, const std::string& path, const std::string& why) {
  static_cast<std::vector<std::string>*>(reports)->push_back(FileRefusalText(path, why));
}

struct CollectReports {
  FileRefusalReport old = SetFileRefusalReport({&Reports, Collect});
  CollectReports() { Reports.clear(); }
  ~CollectReports() { SetFileRefusalReport(old); }
};

// A link at dir + name to target, owned by uid.
void PlantLink(const std::string& target, const std::string& link, uid_t uid) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
  ASSERT_EQ(lchown(link.c_str(), uid, static_cast<gid_t>(-1)), 0) << link;
}

// Each way the program writes a file, given the native path and the bytes:
// 0, or the errno of the failure.
struct Writer {
  const char* name;
  std::function<int(const std::string&, const std::string&)> write;
};

int WroteAll(const FileDescriptor& file, const std::string& data) {
  if (!file.IsOpen()) return errno;
  return HostWriteAll(file.fd, data) ? 0 : errno;
}

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {"HostAppendAll", [](const std::string& p, const std::string& d) { return HostAppendAll(p, d) ? 0 : errno; }},
      {"HostOpenAppend", [](const std::string& p, const std::string& d) { return WroteAll(HostOpenAppend(p), d); }},
      {"HostCreate", [](const std::string& p, const std::string& d) { return WroteAll(HostCreate(p), d); }},
      {"HostOpenReadWrite",
       [](const std::string& p, const std::string& d) { return WroteAll(HostOpenReadWrite(p), d); }},
      {"ReplaceFile", [](const std::string& p, const std::string& d) { return ReplaceFile(p, d); }},
      {"OpenLocked",
       [](const std::string& p, const std::string& d) {
         FileDescriptor held;
         if (const int err = OpenLocked(p, true, 0644, held); err != 0) return err;
         return WriteAllAt(held, 0, d) ? 0 : errno;
       }},
  };
  return writers;
}

TEST(LinkTrust, ALinkAnotherUserPlantedIsNotWrittenThrough) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const std::string dir = MakeScratchDir();  // root's, like a node directory
    const std::string elsewhere = MakeScratchDir();
    WriteFile(elsewhere + "victim", "the victim's own bytes");
    PlantLink(elsewhere + "victim", dir + "QUIPWALL.MID", kOther);
    CollectReports reports;
    EXPECT_EQ(w.write(dir + "QUIPWALL.MID", "0000002a\r\n"), EACCES);
    EXPECT_EQ(ReadFile(elsewhere + "victim"), "the victim's own bytes");
    // The link is left as it was, for the sysop to look at.
    struct stat st {};
    ASSERT_EQ(lstat((dir + "QUIPWALL.MID").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0], "Refused " + dir +
                              "QUIPWALL.MID: a symbolic link owned by uid 65534, neither this program's user nor "
                              "the directory's owner");
  }
}

// A root door reading through such a link would show another user a file
// only root may read (as a caller's record, a wall line).
TEST(LinkTrust, ALinkAnotherUserPlantedIsNotReadThrough) {
  struct Case {
    const char* what;
    uid_t linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {"the program's user's link", 0, true},
      {"another user's link", kOther, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = MakeScratchDir();
    const std::string elsewhere = MakeScratchDir();
    WriteFile(elsewhere + "secret", "root:secret-hash:19000:0:99999:7:::\n");
    PlantLink(elsewhere + "secret", dir + "EXITINFO.BBS", c.linkOwner);
    CollectReports reports;
    std::string bytes;
    EXPECT_EQ(HostReadFile(dir + "exitinfo.bbs", bytes), c.followed);
    EXPECT_EQ(bytes.find("secret-hash") != std::string::npos, c.followed);
    EXPECT_EQ(HostOpenRead(dir + "EXITINFO.BBS").IsOpen(), c.followed);
    std::string why;
    EXPECT_EQ(HostReadFile(dir + "EXITINFO.BBS", bytes, &why), c.followed);
    if (!c.followed) {
      EXPECT_EQ(errno, EACCES);
      EXPECT_EQ(why, "a symbolic link owned by uid 65534, neither this program's user nor the directory's owner");
      // Reported for each open that did not say it would tell the sysop itself.
      ASSERT_EQ(Reports.size(), 2u);
      EXPECT_EQ(Reports[0], "Refused " + dir + "EXITINFO.BBS: " + why);
    } else {
      EXPECT_TRUE(Reports.empty());
    }
  }
}

TEST(LinkTrust, ALinkOfTheProgramsUserOrOfTheDirectorysOwnerIsFollowed) {
  struct Case {
    const char* what;
    uid_t dirOwner;
    uid_t linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {"the program's user's link", kThird, 0, true},
      {"the directory owner's link", kThird, kThird, true},
      {"a link of a user who owns neither", kThird, kOther, false},
  };
  for (const Writer& w : Writers()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(w.name) + ", " + c.what);
      const std::string dir = MakeScratchDir();
      ASSERT_EQ(chown(dir.c_str(), c.dirOwner, static_cast<gid_t>(-1)), 0);
      const std::string elsewhere = MakeScratchDir();
      WriteFile(elsewhere + "QUIPWALL.DAT", "old");
      PlantLink(elsewhere + "QUIPWALL.DAT", dir + "QUIPWALL.DAT", c.linkOwner);
      CollectReports reports;
      EXPECT_EQ(w.write(dir + "QUIPWALL.DAT", "new"), c.followed ? 0 : EACCES);
      const std::string now = ReadFile(elsewhere + "QUIPWALL.DAT");
      EXPECT_EQ(now.substr(now.size() - 3), c.followed ? "new" : "old");
      EXPECT_EQ(Reports.size(), c.followed ? 0u : 1u);
    }
  }
}

TEST(LinkTrust, EveryLinkOfAChainIsChecked) {
  const std::string dir = MakeScratchDir();
  const std::string middle = MakeScratchDir();
  const std::string elsewhere = MakeScratchDir();
  WriteFile(elsewhere + "victim", "untouched");
  // The sysop's own link leads into a directory where another user made the
  // next link.
  PlantLink(middle + "hop", dir + "QUIPWALL.HWM", 0);
  PlantLink(elsewhere + "victim", middle + "hop", kOther);
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    CollectReports reports;
    EXPECT_EQ(w.write(dir + "QUIPWALL.HWM", "1\r\n"), EACCES);
    EXPECT_EQ(ReadFile(elsewhere + "victim"), "untouched");
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].substr(0, 8 + middle.size() + 4), "Refused " + middle + "hop:");
  }
  const LinkWalk walk = FollowTrustedLinks(dir + "QUIPWALL.HWM");
  EXPECT_EQ(walk.err, EACCES);
  EXPECT_EQ(walk.link, middle + "hop");
  EXPECT_EQ(walk.path, "");
}

// Runs f in a child that an alarm ends after 10 s, so that an open that
// waits for a FIFO's other end fails the test instead of hanging it: the
// child's exit code, 128 + the signal for one that was killed.
int WithinTenSeconds(const std::function<int()>& f) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(10);
    _exit(f());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(LinkTrust, AFifoOrADeviceIsRefusedAtOnceAndReported) {
  const std::string dir = MakeScratchDir();
  ASSERT_EQ(mkfifo((dir + "DOOR32.SYS").c_str(), 0666), 0);
  const std::string fifo = dir + "door32.sys";  // found whatever its case
  // 0: refused and reported as what it is; 1: opened; 2: the report is wrong.
  auto refused = [](bool isOpen, const std::string& what) {
    if (isOpen) return 1;
    return Reports.size() == 1 && Reports[0] == "Refused " + what ? 0 : 2;
  };
  const std::string asFifo = dir + "DOOR32.SYS: it is a FIFO, not a regular file";
  struct Case {
    const char* what;
    std::function<int()> run;
  };
  const Case cases[] = {
      {"HostOpenRead", [&] { return refused(HostOpenRead(fifo).IsOpen(), asFifo); }},
      {"HostReadFile",
       [&] {
         std::string bytes;
         return refused(HostReadFile(fifo, bytes), asFifo);
       }},
      {"HostReadFile saying why",
       [&] {
         std::string bytes, why;
         if (HostReadFile(fifo, bytes, &why)) return 1;
         return why == "it is a FIFO, not a regular file" && Reports.empty() ? 0 : 2;
       }},
      {"HostOpenReadWrite", [&] { return refused(HostOpenReadWrite(fifo).IsOpen(), asFifo); }},
      {"HostAppendAll", [&] { return refused(HostAppendAll(fifo, "line\r\n"), asFifo); }},
      {"HostCreate", [&] { return refused(HostCreate(fifo).IsOpen(), asFifo); }},
      {"OpenLocked",
       [&] {
         FileDescriptor held;
         return refused(OpenLocked(dir + "DOOR32.SYS", true, 0644, held) == 0, asFifo);
       }},
      {"a device",
       [&] { return refused(HostOpenRead("/dev/zero").IsOpen(), "/dev/zero: it is a device, not a regular file"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WithinTenSeconds([&] {
                CollectReports reports;
                return c.run();
              }),
              0);
  }
}

TEST(LinkTrust, ADirectoryOpensForReadingAsItAlwaysDidAndIsNotReported) {
  const std::string dir = MakeScratchDir();
  ASSERT_EQ(mkdir((dir + "EXITINFO.BBS").c_str(), 0755), 0);
  CollectReports reports;
  const FileDescriptor file = HostOpenRead(dir + "EXITINFO.BBS");
  ASSERT_TRUE(file.IsOpen());
  char c = 0;
  EXPECT_EQ(ReadNext(file, &c, 1), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(HostOpenReadWrite(dir + "EXITINFO.BBS").IsOpen());
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(Reports.empty());
}

}  // namespace
