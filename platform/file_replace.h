// Replacing a file whole.
//
// The new bytes go to a temporary file created beside the file it replaces,
// exclusively and under a name nobody can guess, and are synced; the
// temporary file then takes the replaced file's mode, group and owner and is
// renamed over it. A crash, a kill or a full disk at any moment leaves the old
// file or the new one, never a short one, and no name anyone could have
// planted in advance is ever opened for writing.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/file_descriptor.h"

struct ReplaceOptions {
  // A symbolic link at the path: true replaces the file it points to, in the
  // directory where that file lives, and the link stays a link, when every
  // link of the chain is trusted (platform/link_trust.h; EACCES, reported,
  // for one that is not); false
  // replaces the link itself by a regular file and leaves what it pointed to
  // alone (for files in directories others may write to).
  bool followLink = true;
  // Sync the file, and the directory after the rename, so that the new
  // contents survive a power cut. Off for files nobody needs after a crash.
  bool durable = true;
  // Mode of a file that did not exist before; the umask applies.
  mode_t newMode = 0666;
};

// Replaces the file at the native path by data. A file that was there keeps
// its mode and group, and its owner where the process may give it away (as
// root); a file this process may not write to is not replaced. Returns 0, or
// the errno of the step that failed: the old file is then untouched and the
// temporary file is gone.
int ReplaceFile(const std::string& path, std::string_view data, const ReplaceOptions& options = {});

// The path once a symbolic link at its last component, or a chain of them,
// has been followed: what ReplaceFile replaces with followLink. The path
// itself when it is no link or names nothing. Empty, with errno ELOOP, for a
// chain that does not end.
std::string ResolveFileLink(const std::string& path);

// Removes the temporary files that ReplaceFile calls for path left behind
// because their writer died between creating them and the rename: names of
// ReplaceFile's own pattern beside the (resolved) file, holding the process
// number of a writer that is no longer running. Meant for a caller that holds
// a lock every writer of the file takes while its temporary file exists, so
// that no writer can be in the middle of its write. Returns how many it
// removed.
int RemoveLeftoverTemporaries(const std::string& path);
