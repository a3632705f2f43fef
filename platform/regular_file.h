// Opening a file that holds data the program reads or writes: nothing but a
// regular file is kept open. A FIFO, a device or a socket someone put at the
// name is opened without blocking and let go at once, so it can neither hang
// the program nor feed it; a symbolic link at the last component is not
// followed where the caller says so.
#pragma once
#include <sys/types.h>

#include <string>

#include "platform/file_descriptor.h"

struct RegularFile {
  FileDescriptor file;         // open only when a regular file was found
  int err = 0;                 // errno of a failed open
  const char* kind = nullptr;  // what stands at the name instead ("a FIFO", ...)
  std::string linkRefused;     // why a link at the name was not followed

  bool IsOpen() const { return file.IsOpen(); }
  // Why the file is not open, for a message: "it is a FIFO, not a regular
  // file", the link's refusal, or the system's text of err.
  std::string Why() const;
};

// Opens the file at a native path with the access flags (O_RDONLY, O_RDWR,
// O_WRONLY, with O_CREAT, O_APPEND and O_EXCL as wanted: O_TRUNC is applied
// only once the file is known to be regular). With followLink false a
// symbolic link at the name is refused (kind "a symbolic link").
RegularFile OpenRegularFile(const std::string& path, int flags, bool followLink, mode_t mode = 0644);

// What kind of file a stat mode describes, for a message ("a FIFO",
// "a directory", ...); "a regular file" for one.
const char* FileKindText(mode_t mode);
