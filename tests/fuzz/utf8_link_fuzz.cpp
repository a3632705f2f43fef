// Bytes on a UTF-8 caller's link, both ways: what the caller types never
// becomes a control byte it did not type, and text the door sends comes back
// as the same code page 437 bytes.
#include <cstdint>
#include <string>

#include "platform/utf8_cp437.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Utf8Decoder in;
  for (size_t i = 0; i < size; ++i) {
    const int b = DecodeFromCaller(in, data[i]);
    if (b < 0) continue;
    // A byte below 80h is the byte typed; a decoded character is a glyph.
    if (b < 0x80 ? b != data[i] : b > 0xFF) __builtin_trap();
  }

  // The door's text (no controls, no escape) there and back.
  std::string text;
  for (size_t i = 0; i < size; ++i)
    if ((data[i] >= 0x20 && data[i] < 0x7F) || data[i] >= 0x80) text += static_cast<char>(data[i]);
  Utf8Encoder out;
  std::string sent;
  EncodeForCaller(out, text, sent);
  Utf8Decoder back;
  std::string read;
  for (char c : sent) {
    const int b = DecodeFromCaller(back, static_cast<uint8_t>(c));
    if (b >= 0) read += static_cast<char>(b);
  }
  if (read != text || back.need != 0) __builtin_trap();
  return 0;
}
