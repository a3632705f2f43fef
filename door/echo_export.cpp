#include "door/echo_export.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "door/echo_area.h"
#include "door/echo_message.h"
#include "door/echo_settings.h"
#include "door/wall_store.h"
#include "kit/link/session_info.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/hostfs.h"
#include "kit/output/kit_log.h"

void StartEchoLink() {
  std::string error;
  if (LoadEchoSettings(error) == EchoLoad::Bad) DoorLog("QuipWall echo link off: " + error);
}

uint32_t NextMsgidSerial() {
  const uint32_t now = static_cast<uint32_t>(time(nullptr));
  const std::string path = HostNativePath(SessionInfo.HomeDir + kSerialFileName);
  FileDescriptor file;
  // Without the file the clock alone still gives a fresh serial each second.
  if (OpenLocked(path, true, 0644, file) != 0) return now;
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

void ExportWallLine(std::string_view author, std::string_view coded) {
  if (!EchoSettings.linked) return;
  // What travels is what the wall stores.
  const std::string bytes = FormatEchoMessage(WithoutControlBytes(author), CodedWithoutControlBytes(coded), EchoSettings,
                                              NextMsgidSerial(), time(nullptr));
  uint32_t number = 0;
  std::string error;
  if (!WriteNewMessage(EchoSettings.areaDir, bytes, number, error))
    DoorLog("QuipWall echo export failed, the line stays on this wall: " + error);
}
