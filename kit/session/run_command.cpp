#include "kit/session/run_command.h"

// Waiting for the DOS shell: until it lands no command is run, and the session
// simply carries on as it would after a program that could not be started.
void DoorRunCommand(std::string_view) {}
void DoorWriteUserOn() {}
