// QUIPWALL.FTN as a sysop may have typed it: read without a crash, and what
// links the wall is sound.
#include <cstdint>
#include <string>

#include "door/echo_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  EchoSettings s;
  std::string error;
  if (!ParseEchoSettings(bytes, s, error)) {
    if (error.empty() || s.linked) __builtin_trap();
    return 0;
  }
  if (!s.linked || s.areaDir.empty() || s.areaDir.front() != '/' || s.areaDir.back() != '/') __builtin_trap();
  if (s.boardTag.empty() || s.boardTag.size() > kMaxBoardTag || s.address.zone == 0) __builtin_trap();
  if (11 + s.origin.size() + 3 + FtnAddressText(s.address).size() > 79) __builtin_trap();
  FtnAddress again;
  if (!ParseFtnAddress(FtnAddressText(s.address), again) || !(again == s.address)) __builtin_trap();
  return 0;
}
