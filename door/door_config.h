// The door's configuration, read once from QUIPWALL.CFG in its home directory.
#pragma once
#include "common/quip_config.h"

// Fills config, or ends the program: a missing file with its message and
// exit code 0, a bad number as a run-time error.
void LoadDoorConfig(DoorConfig& config);
