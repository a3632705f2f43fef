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

// The native path for a host path: separators mapped and every existing
// component replaced by the name it has on disk.
std::string HostNativePath(std::string_view path);

// These return a descriptor, or -1 with errno set.
int HostOpenRead(std::string_view path);
int HostOpenReadWrite(std::string_view path);  // no create, no truncate
int HostCreate(std::string_view path);         // create or truncate, write only
int HostOpenAppend(std::string_view path);     // create when missing

bool HostExists(std::string_view path);
bool HostDelete(std::string_view path);
// Renames within one directory, replacing the target (atomic on POSIX).
bool HostRename(std::string_view from, std::string_view to);

// Reads a whole file; false (errno set) when it cannot be opened or read.
bool HostReadFile(std::string_view path, std::string& out);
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
