#include "kit/session/node_activity.h"

#include <unistd.h>

#include "kit/link/text_helpers.h"
#include "kit/session/session_info.h"
#include "platform/hostfs.h"

std::string ActivityFilePath() {
  std::string dir = HostConfigString(hostconfig::kNodeDir);
  dir = dir.empty() ? SessionInfo.SystemDir : DirWithSlash(dir);
  return dir + "UserDoes." + NumToText(SessionInfo.NodeNumber);
}

void DoorSetActivity(std::string_view text) {
  text = text.substr(0, 70);
  if (HostConfig[hostconfig::kMultiLine] == 0) return;
  int fd = HostCreate(ActivityFilePath());
  if (fd < 0) return;
  HostWriteAll(fd, std::string(text) + "\r\n");
  close(fd);
}

void DoorClearActivity() { HostDelete(ActivityFilePath()); }

// The paging records come with the node records proper; until then the
// hours decide and the sysop is taken as available.
uint8_t DoorPageStatus() { return 1; }
void DoorSetPageStatus(uint8_t) {}
bool DoorSysopAvailable() { return true; }
