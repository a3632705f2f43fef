/*
 * Turns the character after Ctrl-K or Ctrl-F into the text it stands for. Ctrl-F codes are looked
 * up in tables of exit record fields first and then in a switch, while Ctrl-K codes have a switch
 * alone. Nothing is cached here: each call reads the session's record image, the clock or the
 * host's files again, so a code shows the value of that moment. A host file that cannot be opened
 * gives "0" or an empty text, but a failed read of the message base counts ends the program.
 */
#include "kit/output/code_info.h"

#include <cstdint>

#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/kit_log.h"
#include "kit/output/prompt_texts.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/halt.h"
#include "platform/hostfs.h"

namespace {

constexpr size_t kUserRecordSize = 1016;  // USERS.BBS: only the number of records is used
constexpr size_t kGroupRecordSize = 153;  // FGROUPS.RA and MGROUPS.RA: record n - 1 holds group n
constexpr size_t kGroupNameOffset = 2;    // the group's name: counted string

std::string Word(size_t offset) { return NumToText(RecWord(ThisHost().exitInfo, offset)); }
// For fields that can go below zero: FFFFh is -1 here and shows as "0", where Word would show
// "65535".
std::string SignedWord(size_t offset) { return NumToText(static_cast<int16_t>(RecWord(ThisHost().exitInfo, offset))); }
std::string Long(size_t offset) { return NumToText(RecLong(ThisHost().exitInfo, offset)); }
bool Bit(size_t offset, int bit) { return (ThisHost().exitInfo[offset] >> bit) & 1; }
std::string OnOff(bool on) { return DoorPromptText(on ? 117 : 118); }

// 0 = Sunday.
int DayOfWeek() {
  // January and February count as months of the year before, which puts the leap day at the end of
  // the counted year. For 1 March 2024 the sum is 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7
  // = 5, a Friday.
  static const int kMonthOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  const LocalDateTime now = NowLocal();
  int y = now.year;
  if (now.month < 3) --y;
  return (y + y / 4 - y / 100 + y / 400 + kMonthOffset[(now.month - 1) % 12] + now.day) % 7;
}

// The weekday prompts must stay consecutive from 251 for Sunday to 257 for Saturday.
std::string WeekdayName() { return DoorPromptText(static_cast<uint16_t>(251 + DayOfWeek())); }

// Fills buf from a file the code has opened; a short or failed read there is
// a fatal read error, as is a failing close.
void ReadRecord(const FileDescriptor& file, uint8_t* buf, size_t size) {
  if (ReadNext(file, buf, size) != static_cast<ssize_t>(size)) FailWithRunTimeError(kErrDiskRead);
}

void CloseChecked(FileDescriptor& file) {
  if (file.Close() != 0) FailWithRunTimeError(kErrDiskRead);
}

std::string MessageBaseFile(const char* name) { return DirWithSlash(HostConfigString(hostconfig::kMsgBaseDir)) + name; }

// A word of MSGINFO.BBS: lowest (0), highest (2) or count (4).
std::string MsgInfoWord(size_t offset) {
  FileDescriptor file = HostOpenRead(MessageBaseFile("MSGINFO.BBS"));
  if (!file.IsOpen()) return "0";
  // Three 16-bit words, so an offset above 4 would read past the end.
  uint8_t rec[6];
  ReadRecord(file, rec, sizeof rec);
  CloseChecked(file);
  return NumToText(RecWord(rec, offset));
}

std::string UserCount() {
  FileDescriptor file = HostOpenRead(MessageBaseFile("USERS.BBS"));
  if (!file.IsOpen()) return "0";
  const off_t size = FileSizeOf(file);
  if (size < 0) FailWithRunTimeError(kErrDiskRead);
  CloseChecked(file);
  // Whole records only: 2500 bytes count as 2 users, and the remaining 468 bytes are ignored.
  const uint64_t records = static_cast<uint64_t>(size) / kUserRecordSize;
  return NumToText(records > INT32_MAX ? INT32_MAX : static_cast<int32_t>(records));
}

// The name of a file or message group; empty when the file or the record is
// not there. Group 0 has no record.
std::string GroupName(const char* file, uint16_t group) {
  // A group file in the start directory takes precedence over the one in the system directory.
  FileDescriptor records = HostOpenRead(ThisHost().info.StartDir + file);
  if (!records.IsOpen()) records = HostOpenRead(ThisHost().info.SystemDir + file);
  if (!records.IsOpen()) return {};
  std::string name;
  // Without this test group 0 would ask for offset -153. Group 3 is read at 2 * 153 = 306.
  if (group != 0) {
    uint8_t rec[kGroupRecordSize];
    const off_t at = static_cast<off_t>(group - 1) * static_cast<off_t>(kGroupRecordSize);
    // A group number past the end of the file only leaves the name empty; unlike ReadRecord, this
    // does not end the program.
    if (ReadAllAt(records, at, rec, sizeof rec)) name = RecString(rec, sizeof rec, kGroupNameOffset);
  }
  return name;
}

// Downloads per upload. The divisor is the uploads plus one; a record whose
// uploads make that 0 (or overflow) gives 0 rather than a division fault.
std::string Ratio(size_t downOffset, size_t upOffset) {
  // The sum and the division are done in 64 bits, so that adding one to the largest 32-bit count
  // cannot overflow.
  const int64_t down = RecLong(ThisHost().exitInfo, downOffset);
  const int64_t divisor = int64_t{RecLong(ThisHost().exitInfo, upOffset)} + 1;
  if (divisor == 0) return "0";
  // The fraction is dropped: 10 downloads and 4 uploads give 10 / 5 = 2. A negative quotient is
  // shown as "0" by NumToText.
  const int64_t q = down / divisor;
  return NumToText(q > INT32_MAX ? INT32_MAX : static_cast<int32_t>(q));
}

}  // namespace

std::string DoorFlagText(uint8_t flags) {
  std::string text;
  // The loop stops after the highest set bit and the padding supplies the clear ones above it: 05h
  // gives "X-X", then "X-X-----".
  for (unsigned v = flags; v != 0; v >>= 1) text += (v & 1) ? 'X' : '-';
  return PadRight(text, 8, '-');
}

namespace {

// A name without a space comes back whole, because find then gives npos and substr takes
// everything.
std::string FirstWord(const std::string& name) { return name.substr(0, name.find(' ')); }

struct FieldCode {
  char code;
  size_t offset;
};

// Counted strings in the exit record, shown as they are. CtrlFInfo searches this and the tables
// below before its switch, so a character added to a table hides a case of the same character
// there.
const FieldCode kTextFields[] = {
    {'A', exitinfo::kCallerName}, {'B', exitinfo::kLocation}, {'3', exitinfo::kHandle},    {'$', exitinfo::kAddress1},
    {'%', exitinfo::kAddress2},   {'&', exitinfo::kAddress3}, {'D', exitinfo::kDataPhone}, {'E', exitinfo::kVoicePhone},
    {'G', exitinfo::kLastTime},   {']', exitinfo::kComment},
};

// The table a field stands in decides how many bytes are read: these are 32-bit numbers, and one
// moved to the word table would lose its upper half.
const FieldCode kLongFields[] = {
    {'L', exitinfo::kCredit},   {'N', exitinfo::kLastRead},  {'P', exitinfo::kNoCalls},    {'Q', exitinfo::kUploads},
    {'R', exitinfo::kUploadsK}, {'S', exitinfo::kDownloads}, {'T', exitinfo::kDownloadsK},
};

// Unsigned 16-bit numbers. The minutes used are left out because they need SignedWord, and so have
// a case in CtrlFInfo.
const FieldCode kWordFields[] = {
    {'M', exitinfo::kMsgsPosted},    {'O', exitinfo::kSecurity},  {'V', exitinfo::kScreenLength},
    {'[', exitinfo::kDownloadLimit}, {'*', exitinfo::kFileGroup}, {'+', exitinfo::kMsgGroup},
};

// Dates are held as text in the record and pass through FormatDate before they are shown.
const FieldCode kDateFields[] = {
    {'F', exitinfo::kLastDate},
    {'4', exitinfo::kFirstDate},
    {'5', exitinfo::kBirthDate},
    {'6', exitinfo::kSubDate},
};

// A code shown as the on or off prompt; bit 0 is the lowest bit of the byte at the offset.
struct BitCode {
  char code;
  size_t offset;
  int bit;
};

// What the unnamed bits mean (675 bits 2, 6, 7; 676 bits 0, 2, 7) is the
// host's business; they are only tested here.
const BitCode kOnOffBits[] = {
    {'X', exitinfo::kAttr, 3},  {'Y', exitinfo::kAttr, 2},  {'Z', exitinfo::kAttr, 1},
    {'0', exitinfo::kAttr, 6},  {'1', exitinfo::kAttr, 7},  {'2', exitinfo::kAttr2, 0},
    {'8', exitinfo::kAttr2, 1}, {';', exitinfo::kAttr2, 2}, {'(', exitinfo::kAttr2, 7},
};

}  // namespace

// Expects letters in upper case, as the cases match exactly; a lower-case letter gives an empty
// text.
std::string CtrlKInfo(char c) {
  switch (c) {
    case '1': return Word(exitinfo::kMsgArea);
    case '2': return Word(exitinfo::kFileArea);
    case 'A': return Long(exitinfo::kTotalCalls);
    case 'B': return ExitInfoString(exitinfo::kLastCaller);
    case 'C': return MsgInfoWord(4);  // number of messages
    case 'D': return MsgInfoWord(0);  // lowest message number
    case 'E': return MsgInfoWord(2);  // highest message number
    case 'F': return Word(exitinfo::kNoPages);
    case 'G': return WeekdayName();
    // The first three bytes of the prompt text for the weekday, so the short form follows whatever
    // that prompt says.
    case 'S': return WeekdayName().substr(0, 3);
    case 'H': return UserCount();
    case 'I': return TimeText(false, false);
    case 'J': return FormatDate(DateText(), 0);
    case 'M': return SignedWord(exitinfo::kMinutesUsed);
    case 'N':
    case 'P': return "00";
    case 'O': return Word(exitinfo::kMinutesLeft);
    case 'R': return Word(exitinfo::kSpeed);
    case 'V': return ExitInfoString(exitinfo::kEventStart);
    // Two digits at least: node 5 gives "05", while node 100 keeps its three.
    case 'W': return PadLeft(NumToText(ThisHost().info.NodeNumber), 2, '0');
    default: return {};
  }
}

// The first match wins, and the switch is reached only by characters that stand in none of the
// tables.
std::string CtrlFInfo(char c) {
  for (const FieldCode& f : kTextFields)
    if (f.code == c) return ExitInfoString(f.offset);
  for (const FieldCode& f : kLongFields)
    if (f.code == c) return Long(f.offset);
  for (const FieldCode& f : kWordFields)
    if (f.code == c) return Word(f.offset);
  for (const FieldCode& f : kDateFields)
    if (f.code == c) return FormatDate(ExitInfoString(f.offset), 0);
  for (const BitCode& b : kOnOffBits)
    if (b.code == c) return OnOff(Bit(b.offset, b.bit));
  switch (c) {
    case 'U': return SignedWord(exitinfo::kMinutesUsed);
    case '?': return Ratio(exitinfo::kDownloads, exitinfo::kUploads);
    case '@': return Ratio(exitinfo::kDownloadsK, exitinfo::kUploadsK);
    // Shows only whether a forwarding name is set; '>' shows the name itself, or prompt 489 when
    // there is none.
    case '=': return OnOff(!ExitInfoString(exitinfo::kForwardTo).empty());
    case 'H':
    case 'I':
    case 'J':
    // The four flag bytes lie in a row from kFlagsA, so the letter's distance from 'H' picks one:
    // 'J' reads kFlagsA + 2.
    case 'K': return DoorFlagText(ThisHost().exitInfo[exitinfo::kFlagsA + static_cast<size_t>(c - 'H')]);
    case '!': return std::string(1, static_cast<char>(ThisHost().exitInfo[exitinfo::kProtocol]));
    // The record's byte is added to the prompt number, so a value of 1 shows prompt 652; the date
    // style below works the same way from 476.
    case '\'': return DoorPromptText(static_cast<uint16_t>(651 + ThisHost().exitInfo[exitinfo::kSex]));
    case '<': return DoorPromptText(static_cast<uint16_t>(476 + ThisHost().exitInfo[exitinfo::kDateStyle]));
    case '>': {
      const std::string to = ExitInfoString(exitinfo::kForwardTo);
      return to.empty() ? DoorPromptText(489) : to;
    }
    case 'C': return "Unknown";
    case 'W': return FirstWord(ExitInfoString(exitinfo::kCallerName));
    case '\\': return LanguageRecordName();
    // The name that belongs to the group number shown by '*'; the next case does the same for '+'.
    case '#': return GroupName("FGROUPS.RA", RecWord(ThisHost().exitInfo, exitinfo::kFileGroup));
    case ')': return GroupName("MGROUPS.RA", RecWord(ThisHost().exitInfo, exitinfo::kMsgGroup));
    default: return {};
  }
}
