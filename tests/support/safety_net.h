// How long a test waits for what it expects before giving up.
#pragma once

// Far beyond what the door needs even on a loaded machine: only so that a
// broken door cannot hang the run. Tests wait for the state they need, never
// for a time.
constexpr int kSafetyNetMs = 60000;
