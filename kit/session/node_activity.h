// This node's activity line for the host's other nodes (UserDoes.<node>).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

std::string ActivityFilePath();
void DoorSetActivity(std::string_view text);
void DoorClearActivity();

// The paging status of PAGESTAT.RA (1 the hours decide, 2 not available,
// 3 available), and whether the sysop may be paged now.
uint8_t DoorPageStatus();
void DoorSetPageStatus(uint8_t status);
bool DoorSysopAvailable();
