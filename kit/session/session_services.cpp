/*
 * Fills a session's callback table with captureless lambdas, so that the output layer can call up
 * into key input, command running, the status page and node messages; each one gets its session
 * back from the user pointer it is handed.
 */
#include "kit/session/session_services.h"

#include "kit/output/session_above.h"
#include "kit/session/key_input.h"
#include "kit/session/node_messages.h"
#include "kit/session/run_command.h"
#include "kit/session/session.h"
#include "kit/session/status_line.h"

namespace {

Session& Of(void* user) { return *static_cast<Session*>(user); }

}  // namespace

void ConnectOutputToSession(Session& session) {
  SessionServices& s = session.services;
  s.user = &session;
  s.keyPressed = [](void* u) { return KeyPressed(Of(u)); };
  s.readKey = [](void* u) { return ReadKey(Of(u)); };
  s.putKeyBack = [](void* u, uint8_t key) { PutKeyBack(Of(u).keys, key); };
  s.keyMayBeWaiting = [](void* u) { return KeyMayBeWaiting(Of(u)); };
  s.noKeyCanBeWaiting = [](void* u) { return Of(u).keys.NoKeyCanBeWaiting(); };
  s.delay = [](void* u, uint16_t ms) { Delay(Of(u), ms); };
  s.runCommand = [](void* u, std::string_view commandLine) { RunCommand(Of(u), commandLine); };
  s.redrawStatusPage = [](void* u, uint8_t page) { RedrawStatusPage(Of(u), page); };
  s.screenCleared = [](void* u) { ShowNodeMessages(Of(u).host); };
  s.hotkeysEnabled = [](void* u) { return Of(u).hotkeys.HotkeysEnabled; };
  // The table and its user pointer both point into the session, so the session must stay in place
  // until another table or nullptr is given.
  GiveSessionServices(&s);
}

void DisconnectOutputFromSession() { GiveSessionServices(nullptr); }
