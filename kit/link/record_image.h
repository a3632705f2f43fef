// The byte images of the host's records (EXITINFO.BBS, CONFIG.RA,
// MODEM.RA, USERON.BBS): their sizes, the offsets of the fields the kit uses,
// and the counted strings and little-endian numbers inside them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t kExitInfoSize = 2363;
constexpr size_t kHostConfigSize = 6331;
constexpr size_t kModemConfigSize = 1159;
constexpr size_t kUserOnSize = 214;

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
constexpr size_t kSendBreak = 10;       // a break follows a purge of the output
constexpr size_t kErrorFreeText = 843;  // string[15]
}  // namespace modemconfig

// Counted strings and little-endian numbers inside a record image. A counted
// string read past the image's end stops there; a write is cut to its field.
std::string RecString(const uint8_t* rec, size_t recSize, size_t offset);
void SetRecString(uint8_t* rec, size_t recSize, size_t offset, size_t maxLen, std::string_view text);
uint16_t RecWord(const uint8_t* rec, size_t offset);
void SetRecWord(uint8_t* rec, size_t offset, uint16_t value);
int32_t RecLong(const uint8_t* rec, size_t offset);
