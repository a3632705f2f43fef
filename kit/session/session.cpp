#include "kit/session/session.h"

namespace {

// The door-program interface (DoorReadKey, DoorKeyPressed, DoorDelay,
// DoorInit...) takes no context: behind it stands the one session this
// process runs.
Session theSession;

}  // namespace

Session& ThisSession() { return theSession; }
