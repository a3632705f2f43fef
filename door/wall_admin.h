// The sysop's moderation of the wall from the command line, with no caller,
// no host files and no full-screen view:
//
//   quipwall --wall-list [--raw | --json]
//                                  the eleven entries, 1 the newest, 11 the oldest
//   quipwall --wall-delete N       deletes entry N (as numbered by --wall-list)
//   quipwall --wall-import         adds the lines other boards sent through the
//                                  linked echo area (door/echo_import.h)
//   quipwall --wall-html FILE      writes the wall as a web page (door/wall_web.h)
//
// The listing shows each entry as "N  author text" in UTF-8, the colour bytes
// of the line left out; --raw shows instead the two stored lines of each entry
// byte for byte, quoted, every byte outside printable ASCII as \xHH; --json
// gives each entry's author, text and colours for other programs. The JSON
// listing and the page take a wall not made yet as eleven empty entries, and
// the name colours from QUIPWALL.CFG (the setup program's defaults when there
// is none). A delete works under the same lock and whole-file replace as a
// caller's new line; the older entries move up and an empty entry takes the
// oldest place, so the wall keeps its eleven. The wall is the one the door uses (QUIPWALL.DAT in its home
// directory). Exit codes: 0 done, 1 the wall file could not be read or
// written (for the page also: QUIPWALL.CFG unreadable or bad, the page not
// written; for the import also: no link, a bad settings or mark file, an
// unreadable area), 2 a bad command line (one line on standard error).
#pragma once

// True when the command line asks for one of the wall commands; main() then
// runs WallAdminMain instead of the door.
bool WallAdminRequested(int argc, char** argv);
// Runs the command; gives the program's exit code.
int WallAdminMain(int argc, char** argv);
