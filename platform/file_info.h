// What a name or an open descriptor stands for: its kind, size, age and
// identity.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/file_descriptor.h"

struct FileInfo {
  bool regular = false;
  bool directory = false;
  bool socket = false;
  bool link = false;  // a symbolic link (only when it was not followed)
  off_t size = 0;
  time_t modified = 0;
  // Together they name the file itself, whatever path led to it.
  uint64_t device = 0;
  uint64_t inode = 0;
};

// The file at a native path; with followLink false a symbolic link is
// described itself. False (errno set) when there is nothing there.
bool PathInfo(const std::string& path, FileInfo& info, bool followLink = true);
// The file behind any descriptor (a file, a socket, a pipe); false with errno
// set for one that is not open.
bool DescriptorInfo(int fd, FileInfo& info);
// The running program's own file.
bool ProgramFileInfo(FileInfo& info);

// Two descriptions of one and the same file.
bool SameFile(const FileInfo& a, const FileInfo& b);
