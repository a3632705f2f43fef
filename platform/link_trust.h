// Which symbolic links the program follows. Where other users may create
// files (a group-writable node or data directory), a link one of them planted
// at a name the program writes would turn the write against any file the
// program's user may change, and one at a name it reads would show that
// user a file only the program's user may read (a root door's /etc/shadow as
// a caller's record). So a link is followed only when its owner is the
// program's effective user or the owner of the directory that holds the
// link: the rule Linux applies in sticky world-writable directories
// (fs.protected_symlinks), here in every directory and for every link of a
// chain.
#pragma once
#include <sys/types.h>

#include <string>

#include "platform/regular_file.h"

struct LinkWalk {
  std::string path;  // where the chain ends: the path itself when it is no link
  int err = 0;       // EACCES for a link not trusted, ELOOP for a chain without end
  std::string link;  // the link refused
  std::string why;   // why, for a message
};

// Follows the links at the last component of a native path as far as they
// are trusted. On a refusal path is empty and err, link and why say why.
LinkWalk FollowTrustedLinks(const std::string& path);

// Opens a file (the flags of OpenRegularFile): the trusted links are
// followed, the last name is opened without following one more, and
// only a regular file is kept. An untrusted link is EACCES, as Linux says
// it. Unless quiet, a refusal (a link, a FIFO, a device...) is reported
// (platform/file_refusal.h).
RegularFile OpenThroughTrustedLinks(const std::string& path, int flags, mode_t mode = 0644, bool quiet = false);
