// Host file names. The host and the door spell names in upper or mixed case
// (QUIPWALL.DAT, UserDoes.3, CONFIG.RA); here every component of a host path is
// matched against the directory whatever its case, and a file created where
// one exists in another case replaces it rather than standing beside it.
//
// Mapping of DOS-style paths: backslashes are directory separators, and a
// leading drive letter ("C:") is dropped, so "C:\RA\NODE1\" is /RA/NODE1/ and
// "C:FILE" is FILE in the current directory. Native paths work as they stand.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_descriptor.h"
#include "platform/regular_file.h"

// The native path for a host path: separators mapped and every existing
// component replaced by the name it has on disk.
std::string HostNativePath(std::string_view path);

// The directories a run's host paths name, each matched against the disk once:
// HostNativePath matches every component of every path it is given, and a
// session opens most of its files in the same two or three directories. An
// absolute directory is kept once it is found there; a relative one (the
// current directory may change) and one that is missing are matched afresh
// each time. Only the names are kept: every open still checks the file and
// its links as HostOpen does.
class HostDirectories {
 public:
  // As HostNativePath, with the directory part looked up here.
  std::string NativePath(std::string_view path);

 private:
  struct Known {
    std::string host;    // the directory as the host spells it, separators mapped
    std::string native;  // its name on disk
  };
  std::vector<Known> known_;
};

// The native path of the file a host path names, when there is one in any
// case (a dangling symbolic link counts); empty when there is none.
std::string HostFindName(std::string_view path);

// Every open keeps a regular file only: a FIFO, a device or a socket at the
// name is let go without waiting on it (a directory opened for reading is
// kept: it cannot block, and its reads fail with EISDIR). Opens that
// write follow a symbolic link only where platform/link_trust.h trusts it
// (EACCES otherwise). A file refused for what it is, or for its link, is
// reported (platform/file_refusal.h) unless the caller passes quiet because
// it tells the sysop itself; why it is not open is then in the result's Why().
enum class HostAccess {
  Read,
  ReadWrite,  // no create, no truncate
  Create,     // create or truncate, write only
  Append,     // create when missing
};
RegularFile HostOpen(std::string_view path, HostAccess access, bool quiet = false);
RegularFile HostOpen(HostDirectories& dirs, std::string_view path, HostAccess access, bool quiet = false);

// These return the open file, or one that is not open with errno set.
FileDescriptor HostOpenRead(std::string_view path);
FileDescriptor HostOpenRead(HostDirectories& dirs, std::string_view path);
FileDescriptor HostOpenReadWrite(std::string_view path);  // no create, no truncate
FileDescriptor HostCreate(std::string_view path);         // create or truncate, write only
FileDescriptor HostOpenAppend(std::string_view path);     // create when missing

bool HostExists(std::string_view path);
bool HostDelete(std::string_view path);

// Reads a whole file; false (errno set) when it cannot be opened or read.
// With why, the reason for a message goes there and a refused file is not
// reported.
bool HostReadFile(std::string_view path, std::string& out, std::string* why = nullptr);
bool HostReadFile(HostDirectories& dirs, std::string_view path, std::string& out, std::string* why = nullptr);
// Writes all of data; false (errno set) on any failure.
bool HostWriteAll(int fd, std::string_view data);
// Appends data to the file (created when missing) whole or not at all: when
// the write comes out short (a full disk), the file is cut back to the size
// it had, so no torn fragment stays for the next append to be glued to. A
// fragment is left only when another writer has appended behind it, whose
// bytes a cut would take. False (errno set) on any failure.
bool HostAppendAll(std::string_view path, std::string_view data);

std::string HostProgramPath();  // the running program's full path
std::string HostCurrentDir();
bool HostChangeDir(std::string_view path);
