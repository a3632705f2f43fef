// Reading and writing an open file: short files, the position, failures.
#include "platform/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace {

// The mode counts only when flags hold O_CREAT, which no test here passes, so a file has to exist
// before it is opened.
FileDescriptor Open(const std::string& path, int flags) { return FileDescriptor(open(path.c_str(), flags, 0644)); }

TEST(FileIo, ReadingAtAnOffsetStopsWhereAShortFileEnds) {
  const std::string path = MakeScratchDir() + "SHORT.DAT";
  WriteFile(path, "0123456789");
  const FileDescriptor file = Open(path, O_RDONLY);
  ASSERT_TRUE(file.IsOpen());
  struct Case {
    off_t at;
    size_t size;
    ssize_t got;
    std::string bytes;
  };
  const Case cases[] = {
      {0, 4, 4, "0123"},  // well inside
      {6, 4, 4, "6789"},  // up to the last byte exactly
      {7, 8, 3, "789"},   // runs past the end: what is there
      {10, 4, 0, ""},     // at the end
      {200, 4, 0, ""},    // far beyond it
  };
  // With ten bytes in the file, the row {7, 8} can get only 10 - 7 = 3. ReadAt gives that count,
  // while ReadAllAt succeeds only if the whole size was there, which holds for the first two rows.
  for (const Case& c : cases) {
    char buf[16] = {};
    EXPECT_EQ(ReadAt(file, c.at, buf, c.size), c.got) << c.at;
    EXPECT_EQ(std::string(buf, static_cast<size_t>(c.got > 0 ? c.got : 0)), c.bytes) << c.at;
    // A successful call need not reset errno, so it is cleared here to show that a short ReadAllAt
    // sets none.
    errno = 0;
    EXPECT_EQ(ReadAllAt(file, c.at, buf, c.size), c.got == static_cast<ssize_t>(c.size)) << c.at;
    // The end of the file is no read error.
    EXPECT_EQ(errno, 0) << c.at;
  }
  // None of it moved the position: a read from it still starts at the top.
  char first[3] = {};
  EXPECT_EQ(ReadNext(file, first, sizeof first), 3);
  EXPECT_EQ(std::string(first, 3), "012");
}

TEST(FileIo, ReadingOnFromThePositionGivesTheRestOnce) {
  const std::string path = MakeScratchDir() + "RECORDS.DAT";
  WriteFile(path, std::string(10000, 'a') + "tail");
  const FileDescriptor file = Open(path, O_RDONLY);
  char block[6000];
  EXPECT_EQ(ReadNext(file, block, sizeof block), 6000);
  std::string rest;
  // Of the 10004 bytes the first read took 6000, which leaves 4000 of the a's and the four of the
  // tail; a ReadToEnd that began at offset 0 would give all 10004.
  ASSERT_TRUE(ReadToEnd(file, rest));
  EXPECT_EQ(rest, std::string(4000, 'a') + "tail");
  EXPECT_EQ(ReadNext(file, block, sizeof block), 0);
}

TEST(FileIo, AReadOrWriteTheDescriptorDoesNotAllowFailsWithItsErrno) {
  const std::string dir = MakeScratchDir();
  WriteFile(dir + "DATA", "bytes");
  const FileDescriptor writeOnly = Open(dir + "DATA", O_WRONLY);
  const FileDescriptor readOnly = Open(dir + "DATA", O_RDONLY);
  // Opening a directory read-only succeeds, so the failure comes from the read itself, as EISDIR.
  const FileDescriptor directory = Open(dir, O_RDONLY | O_DIRECTORY);
  char buf[4];
  std::string out;
  errno = 0;
  EXPECT_EQ(ReadAt(writeOnly, 0, buf, sizeof buf), -1);
  EXPECT_EQ(errno, EBADF);
  errno = 0;
  EXPECT_FALSE(ReadAllAt(directory, 0, buf, sizeof buf));
  EXPECT_EQ(errno, EISDIR);
  errno = 0;
  EXPECT_FALSE(ReadToEnd(directory, out));
  EXPECT_EQ(errno, EISDIR);
  errno = 0;
  EXPECT_FALSE(WriteAllAt(readOnly, 0, "xy"));
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(FileSizeOf(FileDescriptor()), -1);
  EXPECT_EQ(errno, EBADF);
  // The refused write must have left the contents as they were.
  EXPECT_EQ(ReadFile(dir + "DATA"), "bytes");
}

TEST(FileIo, WritingAtAnOffsetChangesThoseBytesAndGrowsTheFileWhereItMust) {
  const std::string path = MakeScratchDir() + "USERON.BBS";
  WriteFile(path, "AAAABBBBCCCC");
  const FileDescriptor file = Open(path, O_RDWR);
  ASSERT_TRUE(WriteAllAt(file, 4, "bbbb"));
  EXPECT_EQ(ReadFile(path), "AAAAbbbbCCCC");
  // Offset 12 is the file's size, so nothing is overwritten and the four bytes extend it to 16.
  ASSERT_TRUE(WriteAllAt(file, 12, "DDDD"));
  EXPECT_EQ(ReadFile(path), "AAAAbbbbCCCCDDDD");
  EXPECT_EQ(FileSizeOf(file), 16);
  EXPECT_EQ(SyncFile(file), 0);
}

}  // namespace
