#include "kit/link/com.h"

#include <string>

#include "kit/session/session_info.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/link.h"
#include "platform/utf8_cp437.h"
#include "platform/wait.h"
#include "kit/output/output_channel.h"
#include "kit/session/failure_report.h"

uint16_t ComPort = kNoPort;

namespace {
const ComDriver* driver = nullptr;  // set by the command line or a test
bool started = false;               // init succeeded and deinit not yet called

bool Live() { return ComPort != kNoPort && started && driver; }

// The link's descriptor and buffered output join every wait of the program.
int LinkFd() { return Live() ? driver->pollFd() : -1; }
void LinkFlush() {
  if (Live()) driver->flush();
}
bool waitSourceAdded = false;

// How long ComDrain waits for the link to take the last bytes.
constexpr unsigned kDrainLimitMs = 10000;

// A caller on a UTF-8 terminal: what is sent is encoded on the way out, what
// comes in is decoded back to code page 437 bytes.
struct CallerCharsetRec {
  bool utf8 = false;
  Utf8EncoderRec out;
  Utf8DecoderRec in;
  int ready = -1;  // a decoded byte not yet read
};
CallerCharsetRec Charset;

void Send(std::string_view text) {
  if (!Charset.utf8) {
    driver->send(text.data(), text.size());
    return;
  }
  std::string encoded;
  EncodeForCaller(Charset.out, text, encoded);
  driver->send(encoded.data(), encoded.size());
}

// True when a decoded byte waits; takes in what the link has meanwhile.
bool DecodedReady() {
  while (Charset.ready < 0 && driver->charReady()) Charset.ready = DecodeFromCaller(Charset.in, driver->readChar());
  return Charset.ready >= 0;
}

// What the sysop can put right when the link does not start.
std::string LinkFailureNote() {
  const std::string named = LinkNamed();
  if (!named.empty()) return "the caller's link, " + named + ", could not be started";
  const std::string options = "no link was named (--socket, --telnet, --device or --stdio), and ";
  if (ComPort >= kNoPort) return options + "DORINFO1.DEF names no COM port";
  return options + "COM" + std::to_string(ComPort + 1) + " of DORINFO1.DEF, /dev/ttyS" + std::to_string(ComPort) +
         ", could not be opened";
}

}  // namespace

void ComSetUtf8(bool on, bool lowGlyphs) {
  Charset = CallerCharsetRec{};
  Charset.utf8 = on;
  Charset.out.lowGlyphs = lowGlyphs;
}
bool ComUtf8() { return Charset.utf8; }

void ComSetDriver(const ComDriver* d) {
  driver = d;
  Charset = CallerCharsetRec{};
}
const ComDriver* ComActiveDriver() { return Live() ? driver : nullptr; }

void ComInit() {
  if (ComPort == kNoPort) return;
  if (!driver || !driver->init(ComPort)) {
    DoorFailureLine("Unable to initialize fossil driver!!");
    StdWrite("\x07\x07\x07");
    DoorFailureNote(LinkFailureNote());
    DoorFailureEnd();
  }
  started = true;
  if (!waitSourceAdded) {
    PlatformAddWaitSource(LinkFd, LinkFlush);
    waitSourceAdded = true;
  }
}

void ComDeinit() {
  if (!Live()) return;
  driver->flush();
  driver->deinit();
  started = false;
}

uint16_t ComStatus() {
  if (!Live()) return 0;
  uint16_t s = 0;
  if (driver->carrier()) s |= kStatusCarrier;
  if (driver->charReady()) s |= kStatusCharReady;
  if (driver->outputEmpty()) s |= kStatusOutputEmpty;
  return s;
}

void ComSendChar(char c) {
  if (!Live() || SessionInfo.LocalMode || !driver->carrier()) return;
  Send(std::string_view(&c, 1));
}

void ComSendString(std::string_view text) {
  if (text.empty() || !Live() || SessionInfo.LocalMode || !driver->carrier()) return;
  Send(text);
}

uint8_t ComReadChar() {
  if (!Live()) return 0;
  if (!Charset.utf8) return driver->readChar();
  if (!DecodedReady()) return 0;
  const uint8_t b = static_cast<uint8_t>(Charset.ready);
  Charset.ready = -1;
  return b;
}
bool ComCharReady() { return Live() && (Charset.utf8 ? DecodedReady() : driver->charReady()); }
bool ComQuietUntilNews() {
  return !Live() || (Charset.ready < 0 && driver->quietUntilNews && driver->quietUntilNews());
}
bool ComCarrier() { return Live() && driver->carrier(); }

void ComDrain() {
  if (!Live()) return;
  driver->flush();
  unsigned waited = 0;
  while (driver->carrier() && !driver->outputEmpty() && waited < kDrainLimitMs) {
    PlatformDelayMs(10);
    driver->flush();
    waited += 10;
  }
}

void ComPurge() {
  if (!Live()) return;
  driver->purge();
  if (ModemConfig[10]) {
    driver->setBreak(true);
    PlatformDelayMs(250);
    driver->setBreak(false);
    PlatformDelayMs(250);
  }
}

void ComSetDTR(bool raise) {
  if (!Live()) return;
  driver->flush();
  driver->setDtr(raise);
}
