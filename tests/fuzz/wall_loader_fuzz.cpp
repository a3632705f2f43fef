// QUIPWALL.DAT as it may be found on disk: loaded and drawn on the wall.
#include <cstdint>
#include <string>

#include "common/quip_config.h"
#include "door/wall_display.h"
#include "door/wall_store.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSessionStart();
  const DoorConfig config = DefaultDoorConfig();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (setjmp(FuzzEnd) == 0) {
    ParseWall(bytes, WallStore);
    for (int i = 1; i <= kWallEntries; ++i)
      if (WallStore.entries[i - 1].author.size() > 255 || WallStore.entries[i - 1].line.size() > 255) __builtin_trap();
    DrawWall(config);
    DrawWallScrolled(config);
  }
  FuzzTakeSent();
  return 0;
}
