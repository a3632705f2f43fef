#include "door/echo_export.h"

#include <fcntl.h>
#include <unistd.h>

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
#include "platform/hostfs.h"
#include "kit/output/kit_log.h"

void StartEchoLink() {
  std::string error;
  if (LoadEchoSettings(error) == EchoLoad::Bad) DoorLog("QuipWall echo link off: " + error);
}

uint32_t NextMsgidSerial() {
  const uint32_t now = static_cast<uint32_t>(time(nullptr));
  const std::string path = HostNativePath(SessionInfo.HomeDir + kSerialFileName);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // Without the file the clock alone still gives a fresh serial each second.
  if (fd < 0) return now;
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  int r;
  while ((r = fcntl(fd, F_SETLKW, &lk)) == -1 && errno == EINTR) {
  }
  char buf[16] = {};
  ssize_t n = r == 0 ? pread(fd, buf, sizeof buf - 1, 0) : -1;
  uint32_t last = 0;
  if (n > 0) last = static_cast<uint32_t>(std::strtoul(buf, nullptr, 16));
  uint32_t serial = last + 1 > now ? last + 1 : now;
  if (serial == 0) serial = 1;
  char out[16];
  const int len = std::snprintf(out, sizeof out, "%08x\r\n", serial);
  // Always ten bytes, so the number is rewritten in place. A failed write
  // leaves the old number; the clock still moves the next one on.
  [[maybe_unused]] ssize_t written = r == 0 ? pwrite(fd, out, static_cast<size_t>(len), 0) : 0;
  close(fd);  // lets go of the lock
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
