/*
 * Opens paths of several kinds through OpenRegularFile and checks that regular files alone come
 * back open. A refusal is told in two ways: `kind` names another kind of file that was found,
 * while `err` holds the errno of a path that could not be opened, and Why() words either one. The
 * first test runs a table over a scratch directory, the second covers truncating, a missing path
 * and creating.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "support/test_env.h"

namespace {

TEST(RegularFile, OnlyARegularFileIsKeptOpenAndNothingBlocks) {
  const std::string dir = MakeScratchDir();
  WriteFile(dir + "plain", "data");
  ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir + "dir").c_str(), 0700), 0);
  ASSERT_EQ(symlink("plain", (dir + "link").c_str()), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The zeroed addr and the -1 keep sun_path terminated.
  std::strncpy(addr.sun_path, (dir + "sock").c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  struct Case {
    const char* name;
    int flags;
    bool followLink;
    const char* kind;  // nullptr: opens
  };
  // An ordinary open of a FIFO for one direction waits for the other end, so a fault there shows
  // as a hang, not as a failed check.
  const Case cases[] = {
      {"plain", O_RDONLY, false, nullptr},
      {"link", O_RDONLY, true, nullptr},
      {"link", O_RDONLY, false, "a symbolic link"},
      {"fifo", O_RDONLY, true, "a FIFO"},
      {"fifo", O_WRONLY | O_APPEND | O_CREAT, true, "a FIFO"},  // no reader: must not wait for one
      {"fifo", O_RDWR | O_CREAT, false, "a FIFO"},
      {"dir", O_RDONLY, true, "a directory"},
      {"sock", O_RDONLY, true, "a socket"},
      {"/dev/null", O_RDONLY, true, "a device"},
  };
  for (const Case& c : cases) {
    const std::string path = c.name[0] == '/' ? std::string(c.name) : dir + c.name;
    const RegularFile f = OpenRegularFile(path, c.flags, c.followLink);
    SCOPED_TRACE(path + (c.followLink ? " following" : " not following"));
    if (c.kind == nullptr) {
      EXPECT_TRUE(f.IsOpen()) << f.Why();
    } else {
      EXPECT_FALSE(f.IsOpen());
      // A null kind here would mean an errno failure instead of a refusal by kind.
      ASSERT_NE(f.kind, nullptr) << f.Why();
      EXPECT_STREQ(f.kind, c.kind);
      EXPECT_EQ(f.Why(), std::string("it is ") + c.kind + ", not a regular file");
    }
  }
  close(sock);
}

TEST(RegularFile, TruncatesOnlyARegularFileAndSaysWhatIsMissing) {
  const std::string dir = MakeScratchDir();
  WriteFile(dir + "plain", "old contents");
  {
    const RegularFile f = OpenRegularFile(dir + "plain", O_WRONLY | O_TRUNC, false);
    ASSERT_TRUE(f.IsOpen());
  }
  EXPECT_EQ(ReadFile(dir + "plain"), "");
  const RegularFile missing = OpenRegularFile(dir + "none", O_RDONLY, false);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.err, ENOENT);
  EXPECT_EQ(missing.kind, nullptr);
  EXPECT_EQ(missing.Why(), std::strerror(ENOENT));
  const RegularFile created = OpenRegularFile(dir + "new", O_RDWR | O_CREAT | O_EXCL, false, 0600);
  ASSERT_TRUE(created.IsOpen());
  // O_NONBLOCK is what lets an open pass a FIFO without waiting; the descriptor handed back must
  // not carry it, or later reads and writes would run in that mode.
  EXPECT_EQ(fcntl(created.file.fd, F_GETFL) & O_NONBLOCK, 0);
}

}  // namespace
