// A caller no host describes: a launcher (socat, inetd, systemd) or an SSH
// login starts the door with the caller's link on the command line and no
// drop file at all.
#pragma once

// The caller's name when --caller gives none.
constexpr const char* kGuestName = "Guest";

// True when the session is one of those: no drop file was named or found
// and no Remote Access host is there (the caller asks), and the command line
// says who or where the caller is: --caller, or a link no host lends
// (--stdio, --connect). A host's link (--socket, --telnet, --device) alone
// still wants the host's files.
bool NoDropFileSession(bool dropFileFound);

// Starts that session, as a DOOR32.SYS of a guest would: the name from
// --caller (or Guest) as real name and handle, ANSI, the link from the
// command line (none: a local session at the sysop's console), node 1, the
// door's data directory for its files and log.
void StartWithoutDropFile();
