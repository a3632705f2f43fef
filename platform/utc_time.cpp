/*
 * Formats the system clock's current second as UTC text.
 */
#include "platform/utc_time.h"

#include <cstdio>
#include <ctime>

std::string UtcTimestampNow() {
  const time_t now = time(nullptr);
  tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0: 127 and 0 print as 2027-01.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}
