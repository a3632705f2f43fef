// The caller's link as the kit holds it: the port, the link the platform or a
// test gives, and the character set the caller's terminal speaks.
#pragma once
#include <cstdint>
#include <string>

#include "platform/link.h"
#include "platform/utf8_cp437.h"

constexpr uint16_t kNoPort = 255;

// A caller on a UTF-8 terminal: what is sent is encoded on the way out, what
// comes in is decoded back to code page 437 bytes.
struct CallerCodec {
  bool utf8 = false;
  Utf8Encoder out;
  Utf8Decoder in;
  int ready = -1;  // a decoded byte not yet read
  // Where a send is encoded: kept between sends, so that a piece of output
  // costs no allocation.
  std::string encoded;
};

struct CallerLink {
  uint16_t ComPort = kNoPort;
  LinkHandle link;               // set by the command line or a test
  bool started = false;          // init succeeded and deinit not yet called
  bool waitSourceAdded = false;  // joined to the program's waits, once for the process
  int64_t giveUpAtMs = 0;        // see ComGiveUpAfter; 0: none
  CallerCodec charset;
};
