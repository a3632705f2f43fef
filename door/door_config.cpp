#include "door/door_config.h"

#include <unistd.h>

#include <cerrno>

#include "kit/link/screen_writer.h"
#include "kit/output/output_channel.h"
#include "kit/session/key_input.h"
#include "kit/session/session_info.h"
#include "platform/halt.h"
#include "platform/hostfs.h"

DoorConfigRec DoorConfig{};

void LoadDoorConfig() {
  std::string bytes;
  const std::string path = SessionInfo.HomeDir + kConfigFileName;
  int fd = HostOpenRead(path);
  if (fd < 0) {
    DoorTextColor(15);
    StdWriteLn("QuipWall.cfg not found. Quitting");
    DoorDelay(1000);
    DoorTextColor(7);
    Halt(0);
  }
  close(fd);
  if (!HostReadFile(path, bytes)) RunError(DosErrorFromErrno(errno, false));
  ConfigParse parse = ParseDoorConfig(bytes, DoorConfig);
  if (parse.fault == ConfigFault::BadNumber) RunError(kErrInvalidNumber);
  if (parse.fault == ConfigFault::OutOfRange) RunError(kErrRangeCheck);
}
