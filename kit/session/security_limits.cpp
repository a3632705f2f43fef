#include "kit/session/security_limits.h"

#include <cerrno>

#include "kit/link/session_info.h"
#include "platform/file_io.h"
#include "platform/halt.h"
#include "platform/hostfs.h"

namespace {

uint16_t Word(const uint8_t* bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// True with a whole record, false at the end of the file; a partial record
// at the end is no record.
bool ReadRecord(const FileDescriptor& file, uint8_t (&rec)[kLimitsRecordSize]) {
  const ssize_t n = ReadNext(file, rec, kLimitsRecordSize);
  if (n < 0) FailWithRunTimeError(DosErrorFromErrno(errno, false));
  return n == static_cast<ssize_t>(kLimitsRecordSize);
}

}  // namespace

LimitsRecord ParseLimitsRecord(const uint8_t* bytes) {
  LimitsRecord rec{};
  rec.Security = Word(bytes, 0);                                                        // security level
  rec.MinutesPerDay = Word(bytes, 2);                                                   // minutes allowed per day
  for (size_t i = 0; i < kLimitSpeeds; ++i) rec.DownloadK[i] = Word(bytes, 4 + 2 * i);  // download limits
  return rec;
}

uint16_t LimitsDownloadK(const LimitsRecord& rec, uint16_t speed) {
  static constexpr uint16_t kSpeeds[10] = {300, 1200, 2400, 4800, 7200, 9600, 12000, 14400, 16800, 19200};
  if (speed == 0) return rec.DownloadK[11];  // for a local session
  for (size_t i = 0; i < 10; ++i)
    if (speed == kSpeeds[i]) return rec.DownloadK[i];
  return rec.DownloadK[10];  // at any other speed
}

void ApplySecurityLimits(uint16_t level) {
  FileDescriptor file = HostOpenRead(ThisHost().info.StartDir + "LIMITS.RA");
  if (!file.IsOpen()) file = HostOpenRead(ThisHost().info.SystemDir + "LIMITS.RA");
  if (file.IsOpen()) {
    // The best record is the highest level not above the new one; a record
    // for level 0 never wins over the all-zero start.
    LimitsRecord best{};
    uint8_t bytes[kLimitsRecordSize];
    while (ReadRecord(file, bytes)) {
      const LimitsRecord rec = ParseLimitsRecord(bytes);
      if (rec.Security > best.Security && rec.Security <= level) best = rec;
    }
    const int32_t used = static_cast<int16_t>(RecWord(ThisHost().exitInfo, exitinfo::kMinutesUsed));
    const int32_t perDay = best.MinutesPerDay;
    SetRecWord(ThisHost().exitInfo, exitinfo::kMinutesLeft, perDay <= used ? 1 : static_cast<uint16_t>(perDay - used));
    SetRecWord(ThisHost().exitInfo, exitinfo::kDownloadLimit,
               LimitsDownloadK(best, RecWord(ThisHost().exitInfo, exitinfo::kSpeed)));
  }
  SetRecWord(ThisHost().exitInfo, exitinfo::kSecurity, level);
}
