// The session as the host gave it: the caller's link, the kit's session
// state and the byte images of the host's records (EXITINFO.BBS, CONFIG.RA,
// MODEM.RA). The images are kept as the host wrote them so that every byte
// the kit does not use goes back unchanged.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kit/link/caller_link.h"
#include "kit/link/record_image.h"
#include "platform/hostfs.h"

// What the host that started the session keeps and reads, for the parts of
// the kit that differ by it: a Remote Access host's files as the defaults; a
// session started from another host's drop file has none of them.
struct HostFileSet {
  bool ExitRecord = true;  // an EXITINFO.BBS is read at the start and written back at the end
  bool RaFiles = true;     // the host's DORINFO1.DEF, USERON.BBS, languages and node directory are there
  bool HostLog = true;     // the log is the one the host's configuration names, known once that is read
  std::string LinkFile;    // the drop file whose line names the caller's link; empty: DORINFO1.DEF's port
};

struct SessionInfo {
  std::string StartDir;      // current directory at load, with a trailing separator
  std::string StartCwd;      // the same as read, for changing back at the end
  std::string HomeDir;       // the door's own files: --home DIR, else the program file's directory
  std::string SystemDir;     // the host system directory
  std::string ExitInfoPath;  // where EXITINFO.BBS is read and written back
  std::string LogPath;       // the log in place of the host's (--log, or a drop file session's)
  HostFileSet Host;
  HostDirectories dirs;  // the directories of the paths above, found on disk once
  // Directories looked in last for display files (with trailing separators):
  // where the program's own read-only files were installed. Empty by default.
  std::vector<std::string> ShareDirs;
  bool LocalMode = true;
  uint8_t ComNumber = 0;
  uint8_t NodeNumber = 1;
  int32_t UserOnRecord = 0;
  bool UserOnFound = false;
  uint8_t UserOnImage[kUserOnSize] = {};
  bool AnsiFlag = true;
  bool AvatarFlag = false;
  bool KitStarted = false;
  bool HostFound = false;
  bool HostConfigRead = false;
  bool ModemConfigRead = false;
  bool ExitInfoRead = false;
  bool ExitInfoWritten = false;
  bool Ending = false;      // the exit handler is running
  bool EndHurried = false;  // a termination signal ends the session: the last output waits little
  std::string ShellStartText;
  std::string ShellEndText;
};

struct HostSession {
  CallerLink com;  // the serial link's state: ComPort and the link behind it
  SessionInfo info;
  uint8_t exitInfo[kExitInfoSize] = {};        // EXITINFO.BBS, ExitInfo
  uint8_t hostConfig[kHostConfigSize] = {};    // CONFIG.RA, HostConfig
  uint8_t modemConfig[kModemConfigSize] = {};  // MODEM.RA, ModemConfig
};

// The session this process runs. The serial link's operations (ComSendChar,
// ComCarrier...) and the door-program interface above them take no context,
// so they find it here; code that has the session in hand uses its own.
// Inline: the output path asks it for every byte. Nothing names the object
// but ThisHost().
namespace host_session_detail {
extern HostSession theHost;
}  // namespace host_session_detail
inline HostSession& ThisHost() { return host_session_detail::theHost; }

inline std::string ExitInfoString(size_t offset) { return RecString(ThisHost().exitInfo, kExitInfoSize, offset); }
inline std::string HostConfigString(size_t offset) { return RecString(ThisHost().hostConfig, kHostConfigSize, offset); }

// StatusPage lives in the exit record so that the host gets it back.
inline uint8_t& StatusPage() { return ThisHost().exitInfo[exitinfo::kStatusPage]; }
// The page that is no status line at all: the window has all 25 rows.
constexpr uint8_t kNoStatusLine = 10;
// Pages below it keep rows 24 and 25 for the sysop's status line.
inline bool StatusLineKeepsRows() { return StatusPage() < kNoStatusLine; }

// The caller's time, kept in the exit record for the same reason.
inline uint16_t MinutesLeft(const HostSession& h) { return RecWord(h.exitInfo, exitinfo::kMinutesLeft); }
inline void SetMinutesLeft(HostSession& h, uint16_t v) { SetRecWord(h.exitInfo, exitinfo::kMinutesLeft, v); }
inline int16_t MinutesUsed(const HostSession& h) {
  return static_cast<int16_t>(RecWord(h.exitInfo, exitinfo::kMinutesUsed));
}
inline void SetMinutesUsed(HostSession& h, int16_t v) {
  SetRecWord(h.exitInfo, exitinfo::kMinutesUsed, static_cast<uint16_t>(v));
}
