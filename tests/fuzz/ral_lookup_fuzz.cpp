// A language (.RAL) file as it may be found on disk: every prompt the kit asks
// for, and a spread of others, looked up in it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "kit/output/prompt_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSessionStart();
  int fd = open("fuzz.ral", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  KitOutput.prompts.RalFile = FileDescriptor(fd);
  KitOutput.prompts.PromptCount = size >= 2 ? static_cast<uint16_t>(data[0] | (data[1] << 8)) : 0;
  if (setjmp(FuzzEnd) == 0) {
    const uint16_t asked[] = {0,  1,  2,   37,  40,  64,  65,  66,  67,  68,  69,
                              72, 73, 117, 118, 251, 257, 384, 395, 473, 489, 653};
    for (uint16_t n : asked)
      if (DoorPromptText(n).size() > 255) __builtin_trap();
    for (uint32_t n = KitOutput.prompts.PromptCount > 8 ? KitOutput.prompts.PromptCount - 8 : 0;
         n <= KitOutput.prompts.PromptCount + 1u && n <= 65535; ++n)
      if (DoorPromptText(static_cast<uint16_t>(n)).size() > 255) __builtin_trap();
  }
  DoorCloseLanguage();
  return 0;
}
