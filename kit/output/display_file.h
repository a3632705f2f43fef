// Display files: a prepared screen in one variant per emulation (.VSK, .RIP,
// .AVT, .ANS, .ASC), chosen for the caller and sent through DoorOutput, with
// abort keys and an optional more prompt.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/output/output_state.h"

// No display in progress, no abort keys.
void ResetDisplayFile();

// 0 shown to its end, 1 no file found, 2 "no" at a more prompt, else the key.
uint8_t DoorDisplayFile(std::string_view name, std::string_view keys, uint8_t paging);

void DoorSetAbortKeys(std::string_view keys);
bool DoorAbortRequested();
uint8_t DoorTakeAbortKey();
void DoorFlushKeys();

// The file DoorDisplayFile would show for name, or empty when there is none.
std::string ChooseDisplayFile(std::string_view name);
