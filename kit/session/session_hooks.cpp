/*
 * Fills the output layer's hook table with the session's functions.
 */
#include "kit/session/session_hooks.h"

#include "kit/output/output_hooks.h"
#include "kit/session/hotkeys.h"
#include "kit/session/key_input.h"
#include "kit/session/node_messages.h"
#include "kit/session/run_command.h"
#include "kit/session/status_line.h"

void InstallSessionHooks() {
  OutputHooks.keyPressed = DoorKeyPressed;
  OutputHooks.readKey = DoorReadKey;
  OutputHooks.putKeyBack = PutKeyBack;
  OutputHooks.keyMayBeWaiting = [] { return DoorKeyMayBeWaiting(); };
  OutputHooks.noKeyCanBeWaiting = [] { return NoKeyCanBeWaiting(); };
  OutputHooks.delay = DoorDelay;
  OutputHooks.runCommand = DoorRunCommand;
  OutputHooks.statusLine = DoorStatusLine;
  OutputHooks.screenCleared = ShowNodeMessages;
  // The flag is read at each call, so turning hotkeys on or off later takes effect at once; a
  // value copied here would stay fixed.
  OutputHooks.hotkeysEnabled = [] { return Hotkeys.HotkeysEnabled; };
}
