#include "kit/link/com.h"

#include <string>
#include <utility>

#include "kit/link/session_info.h"
#include "platform/halt.h"
#include "platform/link.h"
#include "platform/utf8_cp437.h"
#include "platform/wait.h"

ComRec Com;

void ResetCom() {
  const bool joined = Com.waitSourceAdded;
  Com = ComRec{};
  Com.waitSourceAdded = joined;
}

namespace {

bool Live() { return Com.ComPort != kNoPort && Com.started && Com.link.driver; }
const ComDriver& Driver() { return *Com.link.driver; }

// The link's descriptor and buffered output join every wait of the program.
pollfd LinkWatchForWait() { return Live() ? Driver().watch(Com.link) : pollfd{-1, 0, 0}; }
void LinkFlush() {
  if (Live()) Driver().flush(Com.link);
}
void LinkAfterIdleWait() {
  if (Live() && Driver().afterIdleWait) Driver().afterIdleWait(Com.link);
}

// How long ComDrain waits for the link to take the last bytes.
constexpr unsigned kDrainLimitMs = 10000;

void Send(std::string_view text) {
  if (!Com.charset.utf8) {
    Driver().send(Com.link, text.data(), text.size());
    return;
  }
  std::string encoded;
  EncodeForCaller(Com.charset.out, text, encoded);
  Driver().send(Com.link, encoded.data(), encoded.size());
}

// True when a decoded byte waits; takes in what the link has meanwhile.
bool DecodedReady() {
  while (Com.charset.ready < 0 && Driver().charReady(Com.link))
    Com.charset.ready = DecodeFromCaller(Com.charset.in, Driver().readChar(Com.link));
  return Com.charset.ready >= 0;
}

// What the sysop can put right when the link does not start.
std::string LinkFailureNote() {
  const std::string named = LinkNamed();
  if (!named.empty()) return "the caller's link, " + named + ", could not be started";
  // The drop file's line passed its checks; only the start itself failed.
  if (!SessionInfo.Host.LinkFile.empty()) {
    const std::string line = Com.link.givenFd >= 0 ? "descriptor " + std::to_string(Com.link.givenFd)
                             : !Com.link.devicePath.empty()
                                 ? Com.link.devicePath
                                 : "COM" + std::to_string(Com.ComPort + 1) + ", " + SerialDevicePath(Com.ComPort);
    return "the caller's line of " + SessionInfo.Host.LinkFile + ", " + line + ", could not be started";
  }
  const std::string options = "no link was named (--socket, --telnet, --device or --stdio), and ";
  if (Com.ComPort >= kNoPort) return options + "DORINFO1.DEF names no COM port";
  return options + "COM" + std::to_string(Com.ComPort + 1) + " of DORINFO1.DEF, /dev/ttyS" +
         std::to_string(Com.ComPort) + ", could not be opened";
}

}  // namespace

void ComSetUtf8(bool on, bool lowGlyphs) {
  Com.charset = CallerCharsetRec{};
  Com.charset.utf8 = on;
  Com.charset.out.lowGlyphs = lowGlyphs;
}
bool ComUtf8() { return Com.charset.utf8; }

void ComSetLink(LinkRec link) {
  Com.link = std::move(link);
  Com.started = false;
  Com.giveUpAtMs = 0;
  Com.charset = CallerCharsetRec{};
}
void ComSetDriver(const ComDriver* d) {
  LinkRec link;
  link.driver = d;
  ComSetLink(std::move(link));
}
const ComDriver* ComActiveDriver() { return Live() ? Com.link.driver : nullptr; }

ComInitResult ComInit() {
  if (Com.ComPort == kNoPort) return {};
  if (!Com.link.driver || !Driver().init(Com.link, Com.ComPort)) return ComInitResult{false, LinkFailureNote()};
  Com.link.io.giveUpAtMs = Com.giveUpAtMs;
  Com.started = true;
  if (!Com.waitSourceAdded) {
    PlatformAddWaitSource(LinkWatchForWait, LinkFlush, LinkAfterIdleWait);
    Com.waitSourceAdded = true;
  }
  return {};
}

void ComDeinit() {
  if (!Live()) return;
  Driver().flush(Com.link);
  Driver().deinit(Com.link);
  Com.started = false;
}

uint16_t ComStatus() {
  if (!Live()) return 0;
  uint16_t s = 0;
  if (Driver().carrier(Com.link)) s |= kStatusCarrier;
  if (Driver().charReady(Com.link)) s |= kStatusCharReady;
  if (Driver().outputEmpty(Com.link)) s |= kStatusOutputEmpty;
  return s;
}

void ComSendChar(char c) {
  if (!Live() || SessionInfo.LocalMode || !Driver().carrier(Com.link)) return;
  Send(std::string_view(&c, 1));
}

void ComSendString(std::string_view text) {
  if (text.empty() || !Live() || SessionInfo.LocalMode || !Driver().carrier(Com.link)) return;
  Send(text);
}

uint8_t ComReadChar() {
  if (!Live()) return 0;
  if (!Com.charset.utf8) return Driver().readChar(Com.link);
  if (!DecodedReady()) return 0;
  const uint8_t b = static_cast<uint8_t>(Com.charset.ready);
  Com.charset.ready = -1;
  return b;
}
bool ComCharReady() { return Live() && (Com.charset.utf8 ? DecodedReady() : Driver().charReady(Com.link)); }
bool ComInputStillEmpty() {
  return !Live() || (Com.charset.ready < 0 && Driver().inputStillEmpty && Driver().inputStillEmpty(Com.link));
}
bool ComCarrier() { return Live() && Driver().carrier(Com.link); }

bool ComWaitSeesCarrier() { return Live() && !Com.link.modemLines; }

void ComDrain() {
  if (!Live()) return;
  // The wait is bounded; each flush within it stops at the same time.
  int64_t& until = Com.link.io.giveUpAtMs;
  const int64_t limitAt = LinkNowMs() + kDrainLimitMs;
  if (until == 0 || until > limitAt) until = limitAt;
  Driver().flush(Com.link);
  while (Live() && Driver().carrier(Com.link) && !Driver().outputEmpty(Com.link) && LinkNowMs() < until) {
    PlatformDelayMs(10);
    if (Live()) Driver().flush(Com.link);
  }
  Com.link.io.giveUpAtMs = Com.giveUpAtMs;
}

void ComPurge() {
  if (!Live()) return;
  Driver().purge(Com.link);
  if (ModemConfig[10]) {
    Driver().setBreak(Com.link, true);
    PlatformDelayMs(250);
    Driver().setBreak(Com.link, false);
    PlatformDelayMs(250);
  }
}

void ComSetDTR(bool raise) {
  if (!Live()) return;
  Driver().flush(Com.link);
  Driver().setDtr(Com.link, raise);
}

void ComGiveUpAfter(unsigned ms) {
  const int64_t at = LinkNowMs() + ms;
  if (Com.giveUpAtMs == 0 || at < Com.giveUpAtMs) Com.giveUpAtMs = at;
  int64_t& linkAt = Com.link.io.giveUpAtMs;
  if (linkAt == 0 || Com.giveUpAtMs < linkAt) linkAt = Com.giveUpAtMs;
}
