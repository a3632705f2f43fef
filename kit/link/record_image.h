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
constexpr size_t kSpeed = 0;             // connection speed in bps, 0 a local session: unsigned 16
constexpr size_t kTotalCalls = 2;        // total calls to the system: signed 32
constexpr size_t kLastCaller = 6;        // name of the last caller: string, up to 35
constexpr size_t kCallerName = 241;      // caller's name: string, up to 35
constexpr size_t kLocation = 277;        // caller's location: string, up to 25
constexpr size_t kAddress1 = 354;        // caller's first address line: string, up to 50
constexpr size_t kAddress2 = 405;        // second address line: string, up to 50
constexpr size_t kAddress3 = 456;        // third address line: string, up to 50
constexpr size_t kHandle = 507;          // caller's handle: string, up to 35
constexpr size_t kComment = 543;         // comment on the caller: string, up to 80
constexpr size_t kDataPhone = 628;       // data phone number: string, up to 15
constexpr size_t kVoicePhone = 644;      // voice phone number: string, up to 15
constexpr size_t kLastTime = 660;        // time of the last call, HH:MM: string, up to 5
constexpr size_t kLastDate = 666;        // date of the last call, MM-DD-YY: string, up to 8
constexpr size_t kAttr = 675;            // caller attributes: bit set (bit 1 clear-screen codes, bit 3 ANSI)
constexpr size_t kAttr2 = 676;           // more caller attributes: bit set (bit 1 AVATAR)
constexpr size_t kFlagsA = 677;          // the caller's flag sets A, B, C, D: one byte each
constexpr size_t kCredit = 681;          // netmail credit: signed 32
constexpr size_t kMsgsPosted = 689;      // messages posted: unsigned 16
constexpr size_t kSecurity = 691;        // security level: unsigned 16
constexpr size_t kLastRead = 693;        // highest message read: signed 32
constexpr size_t kNoCalls = 697;         // number of calls by this caller: signed 32
constexpr size_t kUploads = 701;         // files uploaded: signed 32
constexpr size_t kDownloads = 705;       // files downloaded: signed 32
constexpr size_t kUploadsK = 709;        // kilobytes uploaded: signed 32
constexpr size_t kDownloadsK = 713;      // kilobytes downloaded: signed 32
constexpr size_t kMinutesUsed = 721;     // minutes used today: signed 16
constexpr size_t kScreenLength = 723;    // screen length in lines: unsigned 16
constexpr size_t kGroup = 726;           // caller's group number: unsigned 16
constexpr size_t kFirstDate = 1128;      // date of first call, MM-DD-YY: string, up to 8
constexpr size_t kBirthDate = 1137;      // birth date, MM-DD-YY: string, up to 8
constexpr size_t kSubDate = 1146;        // subscription date, MM-DD-YY: string, up to 8
constexpr size_t kLanguage = 1156;       // language number, a LANGUAGE.RA record from 1: unsigned 8
constexpr size_t kDateStyle = 1157;      // preferred date style 1-4: unsigned 8
constexpr size_t kForwardTo = 1158;      // name to which the caller's mail is forwarded: string, up to 35
constexpr size_t kMsgArea = 1194;        // current message area: unsigned 16
constexpr size_t kFileArea = 1196;       // current file area: unsigned 16
constexpr size_t kProtocol = 1198;       // default transfer protocol key: character
constexpr size_t kFileGroup = 1199;      // current file group: unsigned 16
constexpr size_t kSex = 1202;            // sex, 0 unknown, 1 male, 2 female: unsigned 8
constexpr size_t kMsgGroup = 1207;       // current message group: unsigned 16
constexpr size_t kEventPending = 1257;   // next event, 1 when an event is pending: unsigned 8
constexpr size_t kEventStart = 1258;     // next event start time, HH:MM: string, up to 5
constexpr size_t kEventCode = 1264;      // next event exit code (errorlevel): unsigned 8
constexpr size_t kMinutesLeft = 1293;    // minutes left in this session: unsigned 16
constexpr size_t kUserRecord = 1299;     // caller's record number in the host's user file: signed 16
constexpr size_t kNoPages = 1303;        // number of pages to the sysop: unsigned 16
constexpr size_t kDownloadLimit = 1305;  // download limit in kilobytes: unsigned 16
constexpr size_t kWrittenTime = 1307;    // time the record was written, HH:MM: string, up to 5
constexpr size_t kWantsChat = 1317;      // caller wants to chat: boolean
constexpr size_t kErrorFree = 1971;      // the connection is error-free: boolean
constexpr size_t kSysopNext = 1972;      // the sysop will log on next: boolean
constexpr size_t kEmsiSession = 1973;    // the call was set up with an EMSI session: boolean
constexpr size_t kEmsiText1 = 2097;      // first EMSI text, status page 7: string, up to 40
constexpr size_t kEmsiText2 = 2138;      // second EMSI text, status page 7: string, up to 40
constexpr size_t kStatusPage = 2263;     // StatusPage, the status-line page (1-9 shown, 10 none): unsigned 8
constexpr size_t kRipFlag = 2276;        // caller uses RIP graphics: boolean
}  // namespace exitinfo

namespace hostconfig {
constexpr size_t kVersion = 0;            // host version, 0x0200 or more accepted: unsigned 16
constexpr size_t kPageStart = 595;        // paging hours start per weekday, HH:MM, Sunday first: 7 strings, up to 5
constexpr size_t kPageEnd = 637;          // paging hours end per weekday, Sunday first: 7 strings, up to 5
constexpr size_t kTextDir = 812;          // a directory searched for display files: counted string
constexpr size_t kMsgBaseDir = 995;       // message base directory: counted string
constexpr size_t kSystemDir = 1056;       // host system directory: counted string
constexpr size_t kLogFileName = 1410;     // log file name, "*N" the node number: string, up to 60
constexpr size_t kAllowCommands = 1496;   // allows the DOS-command control code: boolean
constexpr size_t kStatusText = 1524;      // status line text colour (0-15): unsigned 8
constexpr size_t kStatusBack = 1525;      // status line background colour (0-7): unsigned 8
constexpr size_t kStatusHighText = 1528;  // status line highlight text colour: unsigned 8
constexpr size_t kStatusHighBack = 1529;  // status line highlight background colour: unsigned 8
constexpr size_t kMultiLine = 1538;       // multi-line host, drop and node files per node: boolean
constexpr size_t kLogStyle = 1547;        // log style, 0 dated lines with a node tag: unsigned 8
constexpr size_t kFunctionKeys = 1552;    // sysop function keys 1-10, 61 bytes apart: ten strings, up to 60 each
constexpr size_t kShellSwap = 3026;       // shell option used by the Alt-J hotkey: boolean
constexpr size_t kNodeDir = 3027;         // directory for node files, empty the system directory: counted string
}  // namespace hostconfig

namespace modemconfig {
constexpr size_t kSendBreak = 10;       // send a line break after purging output: boolean
constexpr size_t kErrorFreeText = 843;  // text after the speed on an error-free connection: string, up to 15
}  // namespace modemconfig

// Counted strings and little-endian numbers inside a record image. A counted
// string read past the image's end stops there; a write is cut to its field.
std::string RecString(const uint8_t* rec, size_t recSize, size_t offset);
void SetRecString(uint8_t* rec, size_t recSize, size_t offset, size_t maxLen, std::string_view text);
uint16_t RecWord(const uint8_t* rec, size_t offset);
void SetRecWord(uint8_t* rec, size_t offset, uint16_t value);
int32_t RecLong(const uint8_t* rec, size_t offset);
