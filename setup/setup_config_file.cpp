#include "setup/setup_config_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console_view.h"
#include "platform/file_io.h"
#include "platform/file_refusal.h"
#include "platform/file_replace.h"
#include "platform/halt.h"
#include "platform/hostfs.h"
#include "platform/link_trust.h"
#include "platform/wait.h"
#include "setup/setup_console.h"

namespace {

// The report goes to the sysop's terminal, so the full-screen view must be
// down first or the message would vanish with it.
[[noreturn]] __attribute__((noinline)) void SetupFail(int code, const std::string& message) {
  ConsoleViewStop();
  std::fprintf(stderr, "quipsetup: %s\n", message.c_str());
  FailWithRunTimeErrorAt(code, __builtin_return_address(0));
}

// The refusal of a link another user planted at the file's name is told in
// the message that ends the program, not reported on its own as well.
void SayNothing(void*, const std::string&, const std::string&) {}

// Why a write failed: the refused link's owner when the path still ends in
// a link that is not trusted, else what errno says.
std::string WhyNotWritten(const std::string& path, int err) {
  if (err == EACCES) {
    const LinkWalk walk = FollowTrustedLinks(path);
    if (walk.err == EACCES && !walk.why.empty()) return walk.why;
  }
  return std::strerror(err);
}

}  // namespace

void LoadSetupConfig(DoorConfig& config, SetupConsole& console) {
  const RegularFile file = HostOpen(kConfigFileName, HostAccess::Read, true);
  // A FIFO or a device at the name, or another user's link, is no
  // configuration to start from, nor one to save over.
  if (!file.IsOpen() && (file.kind || !file.linkRefused.empty()))
    SetupFail(kErrAccessDenied,
              std::string("cannot read ") + kConfigFileName + " in " + HostCurrentDir() + ": " + file.Why());
  if (!file.IsOpen()) {
    console.SetColour(15);
    console.Write("QUiPWALL.CFG NOT FOUND. USiNG DEFAULT VALUES\r\n");
    PlatformDelayMs(1000);
    console.SetColour(0);
    console.Clear();
    return;
  }
  std::string bytes;
  if (!ReadToEnd(file.file, bytes)) {
    const int err = errno;
    SetupFail(DosErrorFromErrno(err, false), std::string("cannot read ") + kConfigFileName + ": " + std::strerror(err));
  }
  const ConfigParse parse = ParseDoorConfig(bytes, config);
  if (parse.fault == ConfigFault::None) return;
  SetupFail(parse.fault == ConfigFault::BadNumber ? kErrInvalidNumber : kErrRangeCheck, ConfigFaultText(parse));
}

void SaveSetupConfig(const DoorConfig& config) {
  // A symbolic link QUIPWALL.CFG stays one: the file it points to is
  // replaced, when the link is the sysop's (platform/link_trust.h).
  const std::string path = HostNativePath(kConfigFileName);
  const FileRefusalReport old = SetFileRefusalReport({nullptr, SayNothing});
  const int err = ReplaceFile(path, FormatDoorConfig(config));
  SetFileRefusalReport(old);
  if (err != 0)
    SetupFail(DosErrorFromErrno(err, true), std::string("cannot write ") + kConfigFileName + " in " + HostCurrentDir() +
                                                ": " + WhyNotWritten(path, err));
}
