#include "setup/setup_config_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console_view.h"
#include "platform/halt.h"
#include "platform/hostfs.h"
#include "platform/wait.h"
#include "setup/setup_console.h"

DoorConfigRec SetupConfig{};

namespace {

constexpr const char* kScratchName = "QUIPWALL.$$$";

// The report goes to the sysop's terminal, so the full-screen view must be
// down first or the message would vanish with it.
[[noreturn]] __attribute__((noinline)) void SetupFail(int code, const std::string& message) {
  ConsoleViewStop();
  std::fprintf(stderr, "quipsetup: %s\n", message.c_str());
  RunErrorAt(code, __builtin_return_address(0));
}

[[noreturn]] void WriteFailed(int err) {
  SetupFail(DosErrorFromErrno(err, true),
            std::string("cannot write ") + kConfigFileName + " in " + HostCurrentDir() + ": " + std::strerror(err));
}

}  // namespace

void LoadSetupConfig() {
  const int fd = HostOpenRead(kConfigFileName);
  if (fd < 0) {
    SetupTextColor(15);
    SetupWrite("QUiPWALL.CFG NOT FOUND. USiNG DEFAULT VALUES\r\n");
    PlatformDelayMs(1000);
    SetupTextColor(0);
    SetupClrScr();
    return;
  }
  close(fd);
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
  const std::string bytes = FormatDoorConfig(SetupConfig);
  // A read-only QUIPWALL.CFG stays protected, though the rename would pass it by.
  struct stat old {};
  const bool exists = stat(HostNativePath(kConfigFileName).c_str(), &old) == 0;
  if (exists) {
    const int probe = HostOpenReadWrite(kConfigFileName);
    if (probe < 0) WriteFailed(errno);
    close(probe);
  }
  const int fd = HostCreate(kScratchName);
  if (fd < 0) WriteFailed(errno);
  bool ok = HostWriteAll(fd, bytes);
  if (ok && exists) ok = fchmod(fd, old.st_mode & 07777) == 0;
  if (ok) ok = fsync(fd) == 0 || errno == EINVAL;  // on disk before it takes the old file's place
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && !HostRename(kScratchName, kConfigFileName)) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    HostDelete(kScratchName);
    WriteFailed(err);
  }
}
