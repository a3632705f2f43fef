// One session of the kit: its key input, hotkeys, status line, activity
// files and refusal reports, and what the output layer is given of it. The
// functions of the session take it (or the part they need) as an argument;
// only the door-program interface, which takes no context, finds it with
// ThisSession().
#pragma once
#include <set>
#include <string>

#include "kit/link/session_info.h"
#include "kit/output/session_above.h"
#include "kit/session/activity_files.h"
#include "kit/session/hotkey_table.h"
#include "kit/session/key_source.h"
#include "kit/session/key_state.h"
#include "kit/session/status_line_state.h"

// The refused files already reported, once each: the host's files are
// looked for more than once.
struct RefusalReports {
  std::set<std::string> told;
  // The log's own append may be refused while a report is logged: that one
  // goes straight to the note.
  bool logging = false;
};

struct Session {
  // The caller's link, the session info and the host's records.
  HostSession& host = ThisHost();
  // Where the keys come from: the sysop's and the caller's.
  KeySource keyboard = KeyboardKeySource();
  KeySource link = LinkKeySource();
  KeyInputState keys;
  HotkeyState hotkeys;
  StatusLineState statusLine;
  ActivityFiles activity;
  RefusalReports refusals;
  // The callbacks the output layer is given, with this session as their user.
  SessionServices services;
};

// The session this process runs.
Session& ThisSession();
