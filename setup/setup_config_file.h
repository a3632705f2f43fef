// QUIPWALL.CFG in the current directory, as the setup program reads it at
// start and writes it on leaving.
#pragma once
#include "common/quip_config.h"
#include "setup/setup_console.h"

// Reads the file over config. A missing (or unopenable) file shows its
// message on the console for a second and leaves config as it was; a bad
// number or a read error ends the program with an error report.
void LoadSetupConfig(DoorConfig& config, SetupConsole& console);

// Writes config. The file is replaced whole (see platform/file_replace.h),
// keeping its mode and group, so a full disk never leaves a short file behind
// and a read-only QUIPWALL.CFG stays as it is. A failure ends the program with
// an error report.
void SaveSetupConfig(const DoorConfig& config);
