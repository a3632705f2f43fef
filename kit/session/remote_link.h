// The link to a remote caller, as the session starts it.
#pragma once

// Opens the link for a remote caller (at start-up, and again after a program
// run that closed it); a local session or an empty exit record opens none. A
// link that does not start ends the program with the failure on the console.
void OpenRemoteLink();
