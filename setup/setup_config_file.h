// QUIPWALL.CFG in the current directory, as the setup program reads it at
// start and writes it on leaving.
#pragma once
#include "common/quip_config.h"

// The values being edited; the screen shows these at all times.
extern DoorConfigRec SetupConfig;

// Reads the file over SetupConfig. A missing (or unopenable) file shows its
// message for a second and leaves SetupConfig as it was; a bad number or a
// read error ends the program with an error report.
void LoadSetupConfig();

// Writes SetupConfig. The file is replaced whole (see platform/file_replace.h),
// keeping its mode and group, so a full disk never leaves a short file behind
// and a read-only QUIPWALL.CFG stays as it is. A failure ends the program with
// an error report.
void SaveSetupConfig();
