// A DOOR32.SYS as it may be found in a node directory: the reader takes it
// or names the line at fault, and what it takes is in range.
#include <cstdint>
#include <string_view>

#include "kit/session/door32_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DropFile d;
  DropFileFault fault;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (ParseDoor32(text, d, fault)) {
    const int comm = static_cast<int>(d.comm);
    if (comm < 0 || comm > 2 || d.node < 1 || d.node > 255 || d.emulation < 0 || d.emulation > 4 || d.security < 0 ||
        d.security > 65535 || d.minutesLeft < 0 || d.baud < 0 || d.realName.empty() || d.handleName.empty())
      __builtin_trap();
    if (d.comm == CallerComm::Serial && d.devicePath.empty() && (d.handle < 1 || d.handle > 255)) __builtin_trap();
  } else if (fault.line < 1 || fault.line > 11 || fault.what.empty()) {
    __builtin_trap();
  }
  return 0;
}
