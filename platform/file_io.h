// Reading and writing an open file: at an offset or from where it stands,
// whole blocks at a time, interrupted calls retried.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"

// Reads size bytes at offset `at`, fewer only where the file ends first: the
// count read, or -1 with errno set on a read error. The descriptor's own
// position does not move.
ssize_t ReadAt(const FileDescriptor& file, off_t at, void* buf, size_t size);
// True only when all size bytes were there to read; after a short read
// errno is left as it was, so a caller can tell the end of the file from a
// read error.
bool ReadAllAt(const FileDescriptor& file, off_t at, void* buf, size_t size);
// The same as ReadAt from the descriptor's position, which moves on.
ssize_t ReadNext(const FileDescriptor& file, void* buf, size_t size);
// Everything from the descriptor's position to the end of the file (of a
// pipe: until the writer closes it); false (errno set) on a read error.
bool ReadToEnd(const FileDescriptor& file, std::string& out);

// Writes all of data at offset `at`; false with errno set when it cannot
// (EIO for a write the system took nothing of). HostWriteAll (hostfs.h)
// writes at the descriptor's position.
bool WriteAllAt(const FileDescriptor& file, off_t at, std::string_view data);

// Flushes the file's data to the disk: 0, or the errno of the failure.
// A file system that cannot sync a file (EINVAL) counts as done.
int SyncFile(const FileDescriptor& file);
// The size of the open file; -1 with errno set when it cannot be had.
off_t FileSizeOf(const FileDescriptor& file);
