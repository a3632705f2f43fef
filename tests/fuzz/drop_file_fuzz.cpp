// Drop files as they may be found in a node directory, read by every format
// the door knows: each reader takes the file or names the line at fault, and
// what it takes is in range.
#include <cstdint>
#include <string_view>

#include "kit/session/drop_file.h"
#include "kit/session/drop_file_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first byte picks a name: a format's own, or one that says nothing.
  const char* const names[] = {"DOOR32.SYS", "DOOR.SYS", "CHAIN.TXT", "DORINFO1.DEF", "DORINFO9.DEF", "drop.txt"};
  const char* name = names[size > 0 ? data[0] % 6 : 0];
  if (DropFileFormatOf(name, SplitDropLines(text)) == nullptr && std::string_view(name) != "drop.txt") __builtin_trap();
  for (const DropFileFormat* format : DropFileFormats()) {
    DropFile d;
    DropFileFault fault;
    if (ParseDropFile(*format, text, name, d, fault)) {
      const int comm = static_cast<int>(d.comm);
      if (comm < 0 || comm > 2 || d.node < 1 || d.node > 255 || d.emulation < 0 || d.emulation > 4 || d.security < 0 ||
          d.security > 65535 || d.minutesLeft < 0 || d.baud < 0 || d.screenRows < 0 || d.screenRows > 255 ||
          d.realName.empty() || d.handleName.empty())
        __builtin_trap();
      if (d.comm == CallerComm::Serial && d.devicePath.empty() && (d.handle < 1 || d.handle > 255)) __builtin_trap();
      if (d.comm != CallerComm::Local && d.linkLine < 1) __builtin_trap();
    } else if (fault.line < 1 || fault.line > 52 || fault.what.empty()) {
      __builtin_trap();
    }
  }
  return 0;
}
