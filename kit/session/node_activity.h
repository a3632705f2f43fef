// This node's activity line for the host's other nodes (UserDoes.<node>).
#pragma once
#include <string>
#include <string_view>

std::string ActivityFilePath();
void DoorSetActivity(std::string_view text);
void DoorClearActivity();
