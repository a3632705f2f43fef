// The end of every run.
#pragma once

// Installed by KitStartup; runs once at every end of the program. It waits
// at most kDrainMs for the caller to take the last output, kHurriedDrainMs
// when a termination signal ends the session.
constexpr unsigned kDrainMs = 10000;
constexpr unsigned kHurriedDrainMs = 1000;
void DoorExitHandler();
void WriteExitInfo();
