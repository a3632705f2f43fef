// Messages left by other nodes (NODE<n>.RA), shown when the screen is cleared.
#pragma once

// Pending messages from other nodes, shown when the screen is cleared.
void ShowNodeMessages();
