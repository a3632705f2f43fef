#include "door/echo_export.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "door/echo_area.h"
#include "door/echo_message.h"
#include "door/echo_pending.h"
#include "door/echo_settings.h"
#include "door/lock_wait.h"
#include "door/wall_store.h"
#include "kit/link/session_info.h"
#include "kit/output/kit_log.h"
#include "platform/directory.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/hostfs.h"
#include "platform/test_crash.h"

void StartEchoLink(EchoSettings& echo) {
  std::string error;
  if (LoadEchoSettings(echo, error) == EchoLoad::Bad) DoorLog("QuipWall echo link off: " + error);
}

uint32_t NextMsgidSerial() {
  const uint32_t now = static_cast<uint32_t>(time(nullptr));
  const std::string path = HostNativePath(ThisHost().info.HomeDir + kSerialFileName);
  FileDescriptor file;
  // Without the file, or with its lock kept from us too long, the clock alone
  // still gives a fresh serial each second.
  DoorLockWait wait;
  wait.limitMs = LockGiveUpMs();
  if (OpenLocked(path, true, 0644, file, wait.Waiter()) != 0) return now;
  char buf[16] = {};
  const ssize_t n = ReadAt(file, 0, buf, sizeof buf - 1);
  uint32_t last = 0;
  if (n > 0) last = static_cast<uint32_t>(std::strtoul(buf, nullptr, 16));
  uint32_t serial = last + 1 > now ? last + 1 : now;
  if (serial == 0) serial = 1;
  char out[16];
  const int len = std::snprintf(out, sizeof out, "%08x\r\n", serial);
  // Always ten bytes, so the number is rewritten in place. A failed write
  // leaves the old number; the clock still moves the next one on. The lock
  // goes with the descriptor.
  WriteAllAt(file, 0, std::string_view(out, static_cast<size_t>(len)));
  return serial;
}

namespace {

void LogIt(const std::string& text) { DoorLog(text); }

// Clears the record once the message is out, and what writers that died
// left in the area: ten minutes is far longer than any live writer needs.
void ClearExport(const std::string& area, bool recorded) {
  if (recorded) RemoveFile(PendingExportPath());
  RemoveLeftovers(area, 600);
}

}  // namespace

WallChangeSteps WallLineExport(const EchoSettings& echo, std::string_view author, std::string_view coded) {
  WallChangeSteps steps;
  steps.first = [](const std::string& wall) { SettleUnfinishedWallWork(wall, LogIt); };
  if (!echo.linked) return steps;
  // What travels is what the wall stores. The serial is taken before the
  // wall's lock, so no lock is ever waited for under another.
  auto rec = std::make_shared<PendingExport>();
  rec->areaDir = echo.areaDir;
  rec->message = FormatEchoMessage(WithoutControlBytes(author), CodedWithoutControlBytes(coded), echo,
                                   NextMsgidSerial(), time(nullptr));
  EchoLine parsed;
  std::string why;
  if (ParseEchoMessage(rec->message, parsed, why)) rec->msgid = parsed.msgid;
  auto recorded = std::make_shared<bool>(false);
  steps.beforeReplace = [rec, recorded](const std::string&, const std::string& after) {
    rec->wall = after;
    const std::string path = PendingExportPath();
    if (const int err = WritePendingRecord(path, FormatPendingExport(*rec)); err != 0)
      DoorLog("QuipWall echo export not recorded in " + path + " (" + std::strerror(err) +
              "); the line goes out unless the door dies first");
    else
      *recorded = true;
    CrashPointForTests("before-wall");
    return true;
  };
  steps.done = [rec, recorded] {
    CrashPointForTests("after-wall");
    std::string error;
    // The lock has been held since the record was written: nobody else has
    // sent this message.
    if (!DeliverPendingExport(*rec, /*mayBeThere=*/false, error))
      DoorLog("QuipWall echo export failed, the line stays on this wall: " + error);
    CrashPointForTests("after-message");
    ClearExport(rec->areaDir, *recorded);
  };
  return steps;
}

void SettleUnfinishedWallChanges() {
  if (!UnfinishedWallWorkLeft()) return;
  WithWallLocked([](const std::string& wall) { SettleUnfinishedWallWork(wall, LogIt); });
}
