// LIMITS.RA: the host's time and download limits, one 80-byte record per
// security level, and the sysop's change of a caller's security level.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kLimitsRecordSize = 80;
// Download limits by connection speed: 300, 1200, 2400, 4800, 7200, 9600,
// 12000, 14400, 16800 and 19200 bps, then any other speed, then local.
constexpr size_t kLimitSpeeds = 12;

struct LimitsRecord {
  uint16_t Security;                 // offset 0: security level
  uint16_t MinutesPerDay;            // offset 2: minutes allowed per day
  uint16_t DownloadK[kLimitSpeeds];  // offsets 4-26: download limit in kilobytes, by speed as above
};

LimitsRecord ParseLimitsRecord(const uint8_t* bytes);
// The download limit a record gives at a connection speed (0: local).
uint16_t LimitsDownloadK(const LimitsRecord& rec, uint16_t speed);

// Gives the caller the level and the time and download limits of the best
// LIMITS.RA record at or below it (from StartDir, else SystemDir).
void ApplySecurityLimits(uint16_t level);
