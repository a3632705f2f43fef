/*
 * Reads and writes counted strings and little-endian numbers at byte offsets in a buffer the
 * caller owns. The string functions clip to the record size; the number functions are given none,
 * so the caller must make sure that all two or four bytes lie inside.
 */
#include "kit/link/record_image.h"

std::string RecString(const uint8_t* rec, size_t recSize, size_t offset) {
  if (offset >= recSize) return {};
  size_t len = rec[offset];
  // In a 10-byte record, a count of 9 at offset 6 is cut to 3.
  if (offset + 1 + len > recSize) len = recSize - offset - 1;
  return std::string(reinterpret_cast<const char*>(rec + offset + 1), len);
}

void SetRecString(uint8_t* rec, size_t recSize, size_t offset, size_t maxLen, std::string_view text) {
  if (offset >= recSize) return;
  size_t len = text.size() < maxLen ? text.size() : maxLen;
  if (offset + 1 + len > recSize) len = recSize - offset - 1;
  rec[offset] = static_cast<uint8_t>(len);
  // Bytes of the field beyond the new text keep their old values.
  for (size_t i = 0; i < len; ++i) rec[offset + 1 + i] = static_cast<uint8_t>(text[i]);
}

uint16_t RecWord(const uint8_t* rec, size_t offset) {
  return static_cast<uint16_t>(rec[offset] | (rec[offset + 1] << 8));
}

void SetRecWord(uint8_t* rec, size_t offset, uint16_t value) {
  rec[offset] = static_cast<uint8_t>(value);
  rec[offset + 1] = static_cast<uint8_t>(value >> 8);
}

int32_t RecLong(const uint8_t* rec, size_t offset) {
  uint32_t v = static_cast<uint32_t>(rec[offset]) | (static_cast<uint32_t>(rec[offset + 1]) << 8) |
               (static_cast<uint32_t>(rec[offset + 2]) << 16) | (static_cast<uint32_t>(rec[offset + 3]) << 24);
  return static_cast<int32_t>(v);
}
