/*
 * Both public starters go through Start and differ only in the link they pass. The discarding
 * link's send tallies into the global Sent, which Start resets last, so bytes sent during set-up
 * are not counted.
 */
#include "discard_link.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "harness_session.h"
#include "kit/link/com.h"
#include "kit/link/session_info.h"
#include "kit/output/display_file.h"
#include "kit/output/embedded_codes.h"
#include "kit/output/output_channel.h"
#include "kit/output/terminal_emulator.h"
#include "kit/session/hotkeys.h"
#include "kit/session/key_input.h"
#include "kit/session/status_line.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/link.h"
#include "platform/wait.h"

LinkCounts Sent;

namespace {

const ComDriver kDiscardLink = [] {
  LinkDriver d = SilentLinkDriver();
  d.send = [](LinkHandle&, const char* data, size_t len) {
    Sent.bytes += len;
    ++Sent.sends;
    if (Sent.keep) Sent.kept.append(data, len);
  };
  return d;
}();

void Start(EmulationKind emulation, LinkHandle link) {
  ClockUseReal();
  PlatformSetIdleHook(nullptr);
  // Plain passes false, false; Avatar passes true, true; any other kind passes true, false.
  HarnessSessionStart(BenchScratchDir(), std::move(link), emulation != EmulationKind::Plain,
                      emulation == EmulationKind::Avatar);
  // This also clears keep and kept, so a caller wanting the bytes must set Sent.keep after the
  // start.
  Sent = LinkCounts{};
}

}  // namespace

const std::string& BenchScratchDir() {
  // Never destroyed: the clean-up at exit still needs the name.
  static const std::string* dir = [] {
    char tmpl[] = "/tmp/quipbench.XXXXXX";
    const char* d = mkdtemp(tmpl);
    // The first call moves the whole process into the new directory, so relative paths resolve
    // there from then on.
    if (!d || chdir(d) != 0) std::abort();
    auto* name = new std::string(std::string(d) + "/");
    // The error_code overload reports a failed removal without throwing, as an exception leaving
    // an exit handler would terminate the process.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*dir, ignored);
    });
    return name;
  }();
  return *dir;
}

void BenchSessionStart(EmulationKind emulation) { Start(emulation, LinkOfDriver(&kDiscardLink)); }

void BenchSessionStartSocket(EmulationKind emulation, int fd) { Start(emulation, SocketLink(fd, false)); }
