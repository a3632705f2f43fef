// The setup program's crunched screen decoder on arbitrary bytes.
#include <cstdint>
#include <string_view>

#include "platform/console.h"
#include "setup/crunched_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ConsoleReset();
  DecodeCrunched(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
