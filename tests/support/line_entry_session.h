// A test fixture for the door's line entry: a local session started, the
// default configuration, an empty wall, and the arrows left to the entry as
// the door leaves them after its start-up.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "door/door_config.h"
#include "door/line_entry.h"
#include "door/main_flow.h"
#include "door/wall_store.h"
#include "kit/session/hotkeys.h"
#include "platform/keyboard.h"
#include "support/test_env.h"

class LineEntrySession : public ::testing::Test {
 protected:
  TestEnv env;
  void SetUp() override {
    env = StartTestSession();
    DoorConfig = DefaultDoorConfig();
    DoorState = DoorStateRec{};
    // As the door does after start-up: the sysop's arrows reach the entry.
    HotkeyTable[72] = nullptr;
    HotkeyTable[80] = nullptr;
    CreateWallIfMissing();
    LoadWall();
  }
  // Types keys into a line entry for the given menu item and author.
  void Enter(const std::string& keys, uint8_t item = 1, const std::string& author = "Bob") {
    DoorState.MenuChoice = item;
    ClearEntryFlags();
    KeyboardPush(keys);
    EnterLine(author);
  }
  WallEntry Newest() {
    LoadWall();
    return WallStore.entries[11];
  }
  std::string Log() { return ReadFile(env.dir + "VESK.LOG"); }
};
