// An open descriptor that closes itself.
#pragma once

// An open descriptor, closed when the record goes out of scope. That close
// leaves errno as it was, so a failure reported through errno survives the
// descriptor's end.
struct FileDescriptor {
  int fd = -1;

  FileDescriptor() = default;
  explicit FileDescriptor(int d) : fd(d) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  ~FileDescriptor();

  bool IsOpen() const { return fd >= 0; }
  // Hands the descriptor over; the record no longer closes it.
  int Release();
  // Closes it now: 0, or the errno of a failed close.
  int Close();
};
