// SessionInfo, the kit's session state, and the byte images of the host's
// records (EXITINFO.BBS, CONFIG.RA, MODEM.RA). The images are kept as the
// host wrote them so that every byte the kit does not use goes back unchanged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kExitInfoSize = 2363;
constexpr size_t kHostConfigSize = 6331;
constexpr size_t kModemConfigSize = 1159;
constexpr size_t kUserOnSize = 214;

// What the host that started the session keeps and reads, for the parts of
// the kit that differ by it: a Remote Access host's files as the defaults; a
// session started from another host's drop file has none of them.
struct SessionHostRec {
  bool ExitRecord = true;  // an EXITINFO.BBS is read at the start and written back at the end
  bool RaFiles = true;     // the host's DORINFO1.DEF, USERON.BBS, languages and node directory are there
  bool HostLog = true;     // the log is the one the host's configuration names, known once that is read
  std::string LinkFile;    // the drop file whose line names the caller's link; empty: DORINFO1.DEF's port
};

struct SessionInfoRec {
  std::string StartDir;      // current directory at load, with a trailing separator
  std::string StartCwd;      // the same as read, for changing back at the end
  std::string HomeDir;       // the door's own files: --home DIR, else the program file's directory
  std::string SystemDir;     // the host system directory
  std::string ExitInfoPath;  // where EXITINFO.BBS is read and written back
  std::string LogPath;       // the log in place of the host's (--log, or a drop file session's)
  SessionHostRec Host;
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

extern SessionInfoRec SessionInfo;
extern uint8_t ExitInfo[kExitInfoSize];
extern uint8_t HostConfig[kHostConfigSize];
extern uint8_t ModemConfig[kModemConfigSize];

// Field offsets used across the kit.
namespace exitinfo {
constexpr size_t kSpeed = 0;
constexpr size_t kTotalCalls = 2;    // signed 32
constexpr size_t kLastCaller = 6;    // string[35]
constexpr size_t kCallerName = 241;  // string[35]
constexpr size_t kLocation = 277;    // string[25]
constexpr size_t kAddress1 = 354;    // string[50]
constexpr size_t kAddress2 = 405;    // string[50]
constexpr size_t kAddress3 = 456;    // string[50]
constexpr size_t kHandle = 507;      // string[35]
constexpr size_t kComment = 543;     // string[80]
constexpr size_t kDataPhone = 628;   // string[15]
constexpr size_t kVoicePhone = 644;  // string[15]
constexpr size_t kLastTime = 660;    // string[5]
constexpr size_t kLastDate = 666;    // string[8]
constexpr size_t kAttr = 675;
constexpr size_t kAttr2 = 676;
constexpr size_t kFlagsA = 677;  // flag sets A to D, one byte each
constexpr size_t kCredit = 681;  // signed 32
constexpr size_t kMsgsPosted = 689;
constexpr size_t kSecurity = 691;
constexpr size_t kLastRead = 693;    // signed 32
constexpr size_t kNoCalls = 697;     // signed 32
constexpr size_t kUploads = 701;     // signed 32
constexpr size_t kDownloads = 705;   // signed 32
constexpr size_t kUploadsK = 709;    // signed 32
constexpr size_t kDownloadsK = 713;  // signed 32
constexpr size_t kMinutesUsed = 721;
constexpr size_t kScreenLength = 723;
constexpr size_t kGroup = 726;
constexpr size_t kFirstDate = 1128;  // string[8]
constexpr size_t kBirthDate = 1137;  // string[8]
constexpr size_t kSubDate = 1146;    // string[8]
constexpr size_t kLanguage = 1156;   // the caller's language, a LANGUAGE.RA record from 1
constexpr size_t kDateStyle = 1157;
constexpr size_t kForwardTo = 1158;  // string[35]
constexpr size_t kMsgArea = 1194;
constexpr size_t kFileArea = 1196;
constexpr size_t kProtocol = 1198;  // one character
constexpr size_t kFileGroup = 1199;
constexpr size_t kSex = 1202;
constexpr size_t kMsgGroup = 1207;
constexpr size_t kEventPending = 1257;
constexpr size_t kEventStart = 1258;  // string[5]
constexpr size_t kEventCode = 1264;
constexpr size_t kMinutesLeft = 1293;
constexpr size_t kUserRecord = 1299;  // signed 16, the caller's record in the user file
constexpr size_t kNoPages = 1303;
constexpr size_t kDownloadLimit = 1305;
constexpr size_t kWrittenTime = 1307;  // string[5]
constexpr size_t kWantsChat = 1317;
constexpr size_t kErrorFree = 1971;
constexpr size_t kSysopNext = 1972;
constexpr size_t kEmsiSession = 1973;
constexpr size_t kEmsiText1 = 2097;  // string[40]
constexpr size_t kEmsiText2 = 2138;  // string[40]
constexpr size_t kStatusPage = 2263;
constexpr size_t kRipFlag = 2276;
}  // namespace exitinfo

namespace hostconfig {
constexpr size_t kVersion = 0;
constexpr size_t kPageStart = 595;  // seven string[5], Sunday first, HH:MM
constexpr size_t kPageEnd = 637;    // the same, the ends
constexpr size_t kTextDir = 812;
constexpr size_t kMsgBaseDir = 995;
constexpr size_t kSystemDir = 1056;
constexpr size_t kLogFileName = 1410;    // string[60]
constexpr size_t kAllowCommands = 1496;  // the embedded DOS-command code may run
constexpr size_t kStatusText = 1524;
constexpr size_t kStatusBack = 1525;
constexpr size_t kStatusHighText = 1528;
constexpr size_t kStatusHighBack = 1529;
constexpr size_t kMultiLine = 1538;
constexpr size_t kLogStyle = 1547;
constexpr size_t kFunctionKeys = 1552;  // ten string[60], 61 bytes apart
constexpr size_t kShellSwap = 3026;
constexpr size_t kNodeDir = 3027;
}  // namespace hostconfig

namespace modemconfig {
constexpr size_t kErrorFreeText = 843;  // string[15]
}  // namespace modemconfig

// Counted strings and little-endian numbers inside a record image. A counted
// string read past the image's end stops there; a write is cut to its field.
std::string RecString(const uint8_t* rec, size_t recSize, size_t offset);
void SetRecString(uint8_t* rec, size_t recSize, size_t offset, size_t maxLen, std::string_view text);
uint16_t RecWord(const uint8_t* rec, size_t offset);
void SetRecWord(uint8_t* rec, size_t offset, uint16_t value);
int32_t RecLong(const uint8_t* rec, size_t offset);

inline std::string ExitInfoString(size_t offset) { return RecString(ExitInfo, kExitInfoSize, offset); }
inline std::string HostConfigString(size_t offset) { return RecString(HostConfig, kHostConfigSize, offset); }

// StatusPage lives in the exit record so that the host gets it back.
inline uint8_t& StatusPage() { return ExitInfo[exitinfo::kStatusPage]; }
