// The whole output pipeline on arbitrary text: the AVATAR stage, the
// embedded-code expander, the link and the ANSI stage onto the local grid,
// written in pieces of random sizes and shown once more as a display file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "kit/link/session_info.h"
#include "kit/output/display_file.h"
#include "kit/output/output_channel.h"
#include "kit/output/screen_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSessionStart();
  const std::string text = FuzzNoPaths(data, size);
  if (setjmp(FuzzEnd) == 0) {
    // The first byte picks the emulation and how the text is cut into writes.
    const uint8_t mode = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
    ThisHost().info.AvatarFlag = mode & 1;
    ThisHost().info.AnsiFlag = mode & 2;
    const size_t step = 1 + (mode >> 2) % 150;
    for (size_t at = 1; at < text.size(); at += step) WriteText(text.substr(at, step));
    // The same bytes as a display file, paged, with abort keys.
    if (std::FILE* f = std::fopen("fuzz.ANS", "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
      DoorDisplayFile("fuzz", "Ss", mode & 0x80 ? 1 : 0);
    }
    DoorGotoXY(1, 1);
    DoorClrScr();
  }
  FuzzTakeSent();
  return 0;
}
