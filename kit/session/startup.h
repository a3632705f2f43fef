// Start of a session: KitStartup at program load, DoorInit as the door's first
// kit call.
#pragma once
#include <string>

#include "kit/session/remote_link.h"

// The door's home directory, where its own files (QUIPWALL.DAT, QUIPWALL.CFG,
// the backgrounds) live: the directory named with --home, else the directory
// that holds the program. Everything that looks for those files starts here,
// the sysop's wall commands too.
std::string DoorHomeDir();

// Records the directories, installs the exit handler, fills the hotkey table
// and gives the output layer the session this process runs.
void KitStartup();

// Finds the host, reads the caller's records, opens the link, binds the text
// channel and draws the first screen. Later calls change nothing.
void DoorInit();
