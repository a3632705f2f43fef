// Test fixtures for the door's screens: a local session started, the default
// configuration and an empty wall (WallSession); for the line entry, also the
// arrows left to the entry as the door leaves them after its start-up.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "door/door_config.h"
#include "door/line_entry.h"
#include "door/main_flow.h"
#include "door/menu_bar.h"
#include "door/wall_store.h"
#include "kit/session/hotkeys.h"
#include "platform/keyboard.h"
#include "support/test_env.h"

// The door's screens in a local session: the default configuration, a fresh
// door state and an empty wall loaded.
class WallSession : public ::testing::Test {
 protected:
  TestEnv env;
  DoorRun door;  // the run of the wall screen under test
  void SetUp() override {
    env = StartTestSession();
    door = DoorRun{};
    door.config = DefaultDoorConfig();
    CreateWallIfMissing();
    LoadWall();
  }
};

class LineEntrySession : public WallSession {
 protected:
  void SetUp() override {
    WallSession::SetUp();
    // As the door does after start-up: the sysop's arrows reach the entry.
    ThisSession().hotkeys.HotkeyTable[keycode::kUp] = nullptr;
    ThisSession().hotkeys.HotkeyTable[keycode::kDown] = nullptr;
  }
  // Types keys into a line entry for the given menu item and author.
  void Enter(const std::string& keys, wall_layout::MenuItem item = wall_layout::MenuItem::Handle,
             const std::string& author = "Bob") {
    door.MenuChoice = item;
    ClearEntryFlags(door.entry);
    KeyboardPush(keys);
    EnterLine(door, author);
  }
  WallEntry Newest() {
    LoadWall();
    return WallStore.Newest();
  }
  std::string Log() { return ReadFile(env.dir + "VESK.LOG"); }
};
