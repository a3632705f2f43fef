// Names in a directory: listing them, making, linking and removing files by
// their native paths, and making those changes last.
#pragma once
#include <dirent.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/file_descriptor.h"

// A directory open for reading its entries ("" is the current one), closed
// when the record goes out of scope.
struct DirectoryStream {
  DIR* dir = nullptr;

  explicit DirectoryStream(const std::string& path);
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;
  ~DirectoryStream();

  bool IsOpen() const { return dir != nullptr; }
  // The next entry, "." and ".." among them; nullptr at the end.
  const dirent* Next() { return readdir(dir); }
};

// The names in a directory ("" is the current one), without "." and "..",
// in the order the directory gives them. False (errno set) when it cannot be
// read.
bool ListDirectory(const std::string& dir, std::vector<std::string>& names);

// Makes the changes to a directory's names (a new file, a rename) survive a
// power cut. Best effort: a directory that cannot be synced is left as it is.
void SyncDirectory(const std::string& dir);

// Creates a new file for writing under prefix followed by six characters
// nobody can guess, exclusively, with the given mode (the umask does not
// apply). 0 with the file and its path, or the errno of the failure.
int CreateTemporaryFile(const std::string& prefix, mode_t mode, FileDescriptor& file, std::string& path);

// Gives an existing file a second name (a hard link), never replacing what
// is there: false with errno EEXIST when the name is taken.
bool LinkNewName(const std::string& existing, const std::string& name);

// Removes the name; false (errno set) when it cannot.
bool RemoveFile(const std::string& path);
