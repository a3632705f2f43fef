/*
 * Puts the shared kit state into a known condition for a remote session and supplies links that
 * need no real line. A driver from SilentLinkDriver can have single steps replaced before
 * LinkOfDriver puts its address in a handle, which HarnessSessionStart then takes over.
 */
#include "harness_session.h"

#include <cstring>
#include <utility>

#include "kit/link/session_info.h"
#include "kit/output/display_file.h"
#include "kit/output/embedded_codes.h"
#include "kit/output/output_channel.h"
#include "kit/output/screen_writer.h"
#include "kit/output/terminal_emulator.h"
#include "kit/session/hotkeys.h"
#include "kit/session/key_input.h"
#include "kit/session/session_services.h"
#include "platform/console.h"
#include "platform/keyboard.h"

void HarnessSessionStart(const std::string& dir, LinkHandle link, bool ansi, bool avatar) {
  ConsoleReset();
  KeyboardReset();
  ResetKeyInput();
  ResetTerminalEmulator(KitOutput);
  ResetEmbeddedCodes();
  ResetDisplayFile();
  std::memset(ThisHost().exitInfo, 0, sizeof ThisHost().exitInfo);
  std::memset(ThisHost().hostConfig, 0, sizeof ThisHost().hostConfig);
  SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, 30000);
  SetRecWord(ThisHost().exitInfo, exitinfo::kScreenLength, 24);
  StatusPage() = 10;
  // Replaces the whole record, so the fields below must be set after it or they would be lost.
  ThisHost().info = SessionInfo{};
  ThisHost().info.HomeDir = ThisHost().info.StartDir = ThisHost().info.SystemDir = dir;
  ThisHost().info.KitStarted = true;
  ThisHost().info.LocalMode = false;
  ThisHost().info.AnsiFlag = ansi;
  ThisHost().info.AvatarFlag = avatar;
  ConnectOutputToSession(ThisSession());
  InstallDefaultHotkeys();
  ResetScreenWriter();
  // Link and port are in place before ComInit, the order UseMemoryLink keeps too.
  ComSetLink(std::move(link));
  ThisHost().com.ComPort = 0;
  ComInit();
  BindTextChannel();
}

LinkDriver SilentLinkDriver() {
  // Filled by position: steps with the same signature could be swapped without a compile error.
  return LinkDriver{
      [](LinkHandle&, uint16_t) { return true; },
      [](LinkHandle&) {},
      [](LinkHandle&) { return true; },
      [](LinkHandle&) { return false; },
      [](LinkHandle&) -> uint8_t { return 0; },
      [](LinkHandle&, const char*, size_t) {},
      [](LinkHandle&) {},
      [](LinkHandle&) { return true; },
      [](LinkHandle&) {},
      [](LinkHandle&, bool) {},
      [](LinkHandle&, bool) {},
      [](LinkHandle&) {
        // poll ignores a negative descriptor, so this entry never reports an event.
        return pollfd{-1, 0, 0};
      },
      [](LinkHandle&) { return true; },  // never has input
      nullptr,
  };
}

LinkHandle LinkOfDriver(const LinkDriver* driver) {
  LinkHandle link;
  // Stores just the address, so the driver must outlive the handle.
  link.driver = driver;
  return link;
}
