#include "door/door_config.h"

#include <cerrno>
#include <cstring>

#include "kit/link/session_info.h"
#include "kit/output/output_channel.h"
#include "kit/output/screen_writer.h"
#include "kit/session/failure_report.h"
#include "kit/session/key_input.h"
#include "platform/file_io.h"
#include "platform/halt.h"
#include "platform/hostfs.h"

void LoadDoorConfig(DoorConfig& config) {
  std::string bytes;
  const std::string path = ThisHost().info.HomeDir + kConfigFileName;
  const RegularFile file = HostOpen(ThisHost().info.dirs, path, HostAccess::Read, true);
  if (!file.IsOpen()) {
    // Something other than a file at the name is for the sysop to remove,
    // not to make with quipsetup.
    const std::string why = std::string("cannot read ") + kConfigFileName + " in " + ThisHost().info.HomeDir + ": " +
                            file.Why() +
                            (file.kind ? ""
                                       : " (make it with quipsetup there, or name the door's data directory"
                                         " with --home DIR)");
    DoorTextColor(15);
    DoorFailureLine("QuipWall.cfg not found. Quitting");
    DoorDelay(1000);
    DoorTextColor(7);
    DoorFailureNote(why);
    DoorFailureEnd();
  }
  // Read from the descriptor just checked, not opened a second time.
  if (!ReadToEnd(file.file, bytes)) FailWithRunTimeError(DosErrorFromErrno(errno, false));
  ConfigParse parse = ParseDoorConfig(bytes, config);
  if (parse.fault == ConfigFault::None) return;
  // The log says which line is wrong before the run-time error's own line.
  DoorFailureNote(ConfigFaultText(parse));
  FailWithRunTimeError(parse.fault == ConfigFault::BadNumber ? kErrInvalidNumber : kErrRangeCheck);
}
