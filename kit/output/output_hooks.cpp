#include "kit/output/output_hooks.h"

namespace {

constexpr SessionServices kNoSession{};

// The door-program interface that reaches the output layer (DoorClrScr,
// StdWrite, DoorDisplayFile...) takes no context, so the services of the one
// session this process runs are found here: a pointer to what the session
// owns, never a copy.
const SessionServices* given = &kNoSession;

}  // namespace

const SessionServices& SessionAbove() { return *given; }

void GiveSessionServices(const SessionServices* services) { given = services ? services : &kNoSession; }
