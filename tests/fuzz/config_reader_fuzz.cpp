// QUIPWALL.CFG as it may be found on disk: read, written back, read again.
#include <cstdint>
#include <string>

#include "common/quip_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  DoorConfig cfg = DefaultDoorConfig();
  if (ParseDoorConfig(bytes, cfg).fault != ConfigFault::None) return 0;
  // Whatever was read survives a save by the setup program unchanged, as long
  // as its texts hold no line ends.
  if (cfg.AnonymousString.find_first_of("\r\n") != std::string::npos ||
      cfg.CensorString.find_first_of("\r\n") != std::string::npos)
    return 0;
  DoorConfig again{};
  if (ParseDoorConfig(FormatDoorConfig(cfg), again).fault != ConfigFault::None) __builtin_trap();
  if (FormatDoorConfig(again) != FormatDoorConfig(cfg)) __builtin_trap();
  return 0;
}
