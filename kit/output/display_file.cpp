#include "kit/output/display_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kit/link/com.h"
#include "kit/link/text_helpers.h"
#include "kit/output/output_channel.h"
#include "kit/session/key_input.h"
#include "kit/session/session_info.h"
#include "platform/halt.h"
#include "platform/hostfs.h"

std::string AbortKeys;
bool DisplayActive = false;
uint8_t DisplayPaging = 0;

namespace {

// A display file is a plain file, and never the running program itself:
// here programs carry no extension, so the door "quipwall" would otherwise
// stand in for the picture "quipwall" with none.
bool IsDisplayable(const std::string& path) {
  struct stat st {}, self {};
  if (stat(HostNativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (stat("/proc/self/exe", &self) == 0 && st.st_dev == self.st_dev && st.st_ino == self.st_ino) return false;
  return true;
}

}  // namespace

std::string ChooseDisplayFile(std::string_view name) {
  const std::string n(name);
  if (n.find_first_of("\\/.") != std::string::npos) return IsDisplayable(n) ? n : std::string();
  const bool avt = SessionInfo.AvatarFlag;
  const bool ans = SessionInfo.AnsiFlag;
  const bool rip = ExitInfo[exitinfo::kRipFlag] != 0;
  std::string found;
  auto tryIfNone = [&](const std::string& path) {
    if (found.empty() && IsDisplayable(path)) found = path;
  };
  auto tryReplacing = [&](const std::string& path) { found = IsDisplayable(path) ? path : std::string(); };

  // The language text directory comes first, with its own preferences.
  const std::string d1;  // no language record yet: the current directory
  tryIfNone(d1 + n + ".VSK");
  if (rip) tryReplacing(d1 + n + ".RIP");
  if (avt) tryIfNone(d1 + n + ".AVT");
  if (ans) tryIfNone(d1 + n + ".ANS");
  if (!ans && !avt) {
    tryReplacing(d1 + n + ".ASC");
  } else {
    tryIfNone(d1 + n + ".ASC");
  }
  const std::string dirs[] = {SessionInfo.HomeDir, std::string(),
                              DirWithSlash(HostConfigString(hostconfig::kTextDir))};
  for (const std::string& d : dirs) {
    tryIfNone(d + n + ".VSK");
    if (avt) tryIfNone(d + n + ".AVT");
    if (ans) tryIfNone(d + n + ".ANS");
    tryIfNone(d + n + ".ASC");
  }
  tryIfNone(n);
  return found;
}

uint8_t DoorDisplayFile(std::string_view name, std::string_view keys, uint8_t paging) {
  const bool nested = DisplayActive;
  DisplayActive = true;
  DisplayPaging = paging;
  const std::string path = ChooseDisplayFile(name);
  int fd = path.empty() ? -1 : HostOpenRead(path);
  if (fd < 0) {
    DisplayActive = nested;
    return 1;
  }
  if (!nested) DoorSetAbortKeys(keys);
  char block[kTextBufferSize];
  for (;;) {
    if (!keys.empty() && DoorAbortRequested()) break;
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0) {
      if (errno == EINTR) continue;
      RunError(kErrDiskRead);
    }
    if (n == 0) break;
    StdWrite(std::string_view(block, static_cast<size_t>(n)));
  }
  close(fd);
  uint8_t result = 0;
  if (!keys.empty() && !nested && DoorAbortRequested()) result = DoorTakeAbortKey();
  if (!nested) ComDrain();
  const bool abortAtEnd = DoorAbortRequested();
  if (abortAtEnd && !nested) result = DoorTakeAbortKey();
  if (!nested) {
    DoorSetAbortKeys({});
    DoorFlushKeys();
    DisplayActive = false;
  }
  return result;
}

void DoorSetAbortKeys(std::string_view keys) {
  AbortKeys = std::string(keys);
  if (!SessionInfo.LocalMode) ComDrain();
}

bool DoorAbortRequested() {
  if (AbortKeys.empty()) return DoorKeyPressed();
  if (AbortKeys[0] == '\0') return true;
  if (!DoorKeyPressed()) return false;
  uint8_t key = DoorReadKey();
  if (key == 0) {
    DoorReadKey();
    return false;
  }
  if (AbortKeys.find(static_cast<char>(key)) == std::string::npos) return false;
  PutKeyBack(key);
  return true;
}

uint8_t DoorTakeAbortKey() {
  while (!DoorAbortRequested()) {
  }
  uint8_t key = DoorReadKey();
  if (!SessionInfo.LocalMode) ComPurge();
  AbortKeys.clear();
  return key;
}

void DoorFlushKeys() {
  while (DoorKeyPressed()) DoorReadKey();
}
