// This node's activity line for the host's other nodes (UserDoes.<node>).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/session/activity_files.h"

// None registered (a new session in the same process: tests).
void ResetActivityFiles();

std::string ActivityFilePath();
void DoorSetActivity(std::string_view text);
// Deletes the kit's activity file and the door's own.
void ClearActivity(const ActivityFiles& files);
void DoorClearActivity();
// Registers a door's own activity file (a host path) for deletion at the end.
void AddActivityFile(ActivityFiles& files, std::string_view path);
void DoorAddActivityFile(std::string_view path);
// Writes an activity file (a host path) as one line, text and CR LF, whole:
// readers never see it half written, and a symbolic link someone planted at
// the name is replaced, never written through. 0, or the errno of the failure.
int WriteActivityLine(std::string_view path, std::string_view text);

// The paging status of PAGESTAT.RA, and whether the sysop may be paged now.
namespace pagestatus {
constexpr uint8_t kByHours = 1;  // the paging hours decide
constexpr uint8_t kNotAvailable = 2;
constexpr uint8_t kAvailable = 3;
}  // namespace pagestatus
uint8_t DoorPageStatus();
void DoorSetPageStatus(uint8_t status);
bool DoorSysopAvailable();
