// Puts the platform and the kit back into a known state for one test: a blank
// console, the manual clock, no keys, a scratch home directory, the kit started
// for a local session.
#pragma once
#include <set>
#include <string>

#include "common/quip_config.h"

struct TestEnv {
  std::string dir;  // scratch directory, also HomeDir and StartDir
};

// A fresh scratch directory under the system's temp directory.
std::string MakeScratchDir();
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// The names in a directory, without "." and "..".
std::set<std::string> DirectoryNames(const std::string& dir);
// The number of LF bytes: the lines of a text file whose lines all end.
int CountLines(const std::string& bytes);

// Resets the platform and the kit's state, with a fresh scratch directory as
// HomeDir and StartDir; the kit is not started and no host files exist.
TestEnv ResetTestPlatform();
// The same, then a local caller's host files (found through RA) and DoorInit.
TestEnv StartTestSession();
// Keys the test "types" when the manual clock reaches the given millisecond.
void ScheduleKeys(unsigned long atMs, const std::string& keys);
void ClearScheduledKeys();
// A look at the screen when the manual clock reaches the given millisecond.
void ScheduleCheck(unsigned long atMs, void (*check)());
// A wait of several ticks moves the manual clock over all of them at once, up
// to the next scheduled event, as a real wait sleeps through them; the memory
// link then counts as one a wait watches. Off after every reset.
void LetWaitsJump(bool on);
bool WaitsJump();
// How many times a wait has moved the manual clock since the reset.
unsigned long ClockMovingWaits();

// A code point as UTF-8 (for feeding a terminal emulator).
std::string Utf8(char32_t c);

// The text of one row of the local console (80 characters).
std::string ScreenRow(int row);
// Character and attribute of one cell.
unsigned char CellChar(int col, int row);
unsigned char CellAttr(int col, int row);
