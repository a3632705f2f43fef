#include "setup/setup_config_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console_view.h"
#include "platform/file_refusal.h"
#include "platform/file_replace.h"
#include "platform/halt.h"
#include "platform/hostfs.h"
#include "platform/wait.h"
#include "setup/setup_console.h"

DoorConfigRec SetupConfig{};

namespace {

// The report goes to the sysop's terminal, so the full-screen view must be
// down first or the message would vanish with it.
[[noreturn]] __attribute__((noinline)) void SetupFail(int code, const std::string& message) {
  ConsoleViewStop();
  std::fprintf(stderr, "quipsetup: %s\n", message.c_str());
  FailWithRunTimeErrorAt(code, __builtin_return_address(0));
}

// Why the platform refused to write the file (a link another user planted
// at its name), for the message that follows.
std::string Refusal;
void KeepRefusal(const std::string&, const std::string& why) { Refusal = why; }

[[noreturn]] void WriteFailed(int err) {
  SetupFail(DosErrorFromErrno(err, true), std::string("cannot write ") + kConfigFileName + " in " + HostCurrentDir() +
                                              ": " + (Refusal.empty() ? std::string(std::strerror(err)) : Refusal));
}

}  // namespace

void LoadSetupConfig() {
  const RegularFile file = HostOpen(kConfigFileName, HostAccess::Read, true);
  // A FIFO or a device at the name, or another user's link, is no
  // configuration to start from, nor one to save over.
  if (!file.IsOpen() && (file.kind || !file.linkRefused.empty()))
    SetupFail(kErrAccessDenied,
              std::string("cannot read ") + kConfigFileName + " in " + HostCurrentDir() + ": " + file.Why());
  if (!file.IsOpen()) {
    SetupTextColor(15);
    SetupWrite("QUiPWALL.CFG NOT FOUND. USiNG DEFAULT VALUES\r\n");
    PlatformDelayMs(1000);
    SetupTextColor(0);
    SetupClrScr();
    return;
  }
  std::string bytes;
  if (!HostReadFile(kConfigFileName, bytes)) {
    const int err = errno;
    SetupFail(DosErrorFromErrno(err, false), std::string("cannot read ") + kConfigFileName + ": " + std::strerror(err));
  }
  const ConfigParse parse = ParseDoorConfig(bytes, SetupConfig);
  if (parse.fault == ConfigFault::None) return;
  SetupFail(parse.fault == ConfigFault::BadNumber ? kErrInvalidNumber : kErrRangeCheck, ConfigFaultText(parse));
}

void SaveSetupConfig() {
  // A symbolic link QUIPWALL.CFG stays one: the file it points to is
  // replaced, when the link is the sysop's (platform/link_trust.h).
  Refusal.clear();
  const FileRefusalReport old = SetFileRefusalReport(KeepRefusal);
  const int err = ReplaceFile(HostNativePath(kConfigFileName), FormatDoorConfig(SetupConfig));
  SetFileRefusalReport(old);
  if (err != 0) WriteFailed(err);
}
