/*
 * Gives fuzz targets a door session with no real caller: output gathers in memory, key waits are
 * fed, and a program exit becomes a jump back into the target. FuzzSessionStart sets this up for
 * each input; the target must then call setjmp on FuzzEnd before running door code, and
 * FuzzTakeSent collects the output.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "harness_session.h"
#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/output/display_file.h"
#include "kit/output/embedded_codes.h"
#include "kit/output/output_channel.h"
#include "kit/output/screen_writer.h"
#include "kit/output/terminal_emulator.h"
#include "kit/session/hotkeys.h"
#include "kit/session/key_input.h"
#include "kit/session/status_line.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "platform/wait.h"

std::jmp_buf FuzzEnd;

namespace {

std::string sent;
constexpr size_t kSentLimit = 1 << 20;

const ComDriver kFuzzLink = [] {
  LinkDriver d = SilentLinkDriver();
  d.send = [](LinkHandle&, const char* data, size_t len) {
    // The size is tested before appending, so the last piece kept may run past the limit; later
    // ones are dropped.
    if (sent.size() < kSentLimit) sent.append(data, len);
  };
  return d;
}();

// A wait for a key always ends: the keyboard has an Enter whenever it is empty.
void FeedKeys() {
  if (!KeyboardKeyWaiting()) KeyboardPush("\r");
}

[[noreturn]] void CatchEnd() { std::longjmp(FuzzEnd, 1); }

std::string scratch;

}  // namespace

void FuzzSessionStart() {
  // Made once per process; the chdir lets relative names such as fuzz.ANS land there.
  if (scratch.empty()) {
    char tmpl[] = "/tmp/quipfuzz.XXXXXX";
    const char* d = mkdtemp(tmpl);
    scratch = std::string(d ? d : "/tmp") + "/";
    if (chdir(scratch.c_str()) != 0) std::abort();
  }
  HaltRearm();
  AtProgramExit(reinterpret_cast<ProgramExitHandler>(CatchEnd));
  ClockUseManual(12UL * 3600 * 1000);
  PlatformSetIdleHook(FeedKeys);
  HarnessSessionStart(scratch, LinkOfDriver(&kFuzzLink), true, false);
  // Drops anything sent while the session was starting.
  sent.clear();
}

std::string FuzzTakeSent() {
  std::string s;
  s.swap(sent);
  return s;
}

std::string FuzzNoPaths(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  // Replaced one for one, so the length stays: "../a" becomes ".._a".
  for (char& c : s)
    if (c == '/' || c == '\\') c = '_';
  return s;
}
