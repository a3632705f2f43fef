#include "kit/link/com.h"

#include <string>
#include <utility>

#include "kit/link/session_info.h"
#include "platform/halt.h"
#include "platform/link.h"
#include "platform/utf8_cp437.h"
#include "platform/wait.h"

namespace {

// The operations take no context: the link is the one of the session this
// process runs. Below them the link is passed.
CallerLink& Com() { return ThisHost().com; }

bool Live(const CallerLink& c) { return c.ComPort != kNoPort && c.started && c.link.driver; }
const ComDriver& Driver(const CallerLink& c) { return *c.link.driver; }

// The link's descriptor and buffered output join every wait of the program.
pollfd LinkWatchForWait() {
  CallerLink& c = Com();
  return Live(c) ? Driver(c).watch(c.link) : pollfd{-1, 0, 0};
}
void LinkFlush() {
  CallerLink& c = Com();
  if (Live(c)) Driver(c).flush(c.link);
}
void LinkSendNow() {
  CallerLink& c = Com();
  if (Live(c) && Driver(c).sendNow) Driver(c).sendNow(c.link);
}
void LinkAfterIdleWait() {
  CallerLink& c = Com();
  if (Live(c) && Driver(c).afterIdleWait) Driver(c).afterIdleWait(c.link);
}

// How long ComDrain waits for the link to take the last bytes.
constexpr unsigned kDrainLimitMs = 10000;

// The most room a send's encoding keeps for the next.
constexpr size_t kEncodedKept = 16 * 1024;

void Send(CallerLink& c, std::string_view text) {
  if (!c.charset.utf8) {
    Driver(c).send(c.link, text.data(), text.size());
    return;
  }
  // Taken out while in use: a send made meanwhile (from the end of the
  // program, say) encodes into a string of its own.
  std::string encoded = std::move(c.charset.encoded);
  encoded.clear();
  EncodeForCaller(c.charset.out, text, encoded);
  Driver(c).send(c.link, encoded.data(), encoded.size());
  // A rare long send does not hold on to its room.
  if (encoded.capacity() <= kEncodedKept) c.charset.encoded = std::move(encoded);
}

// Sends go to a started link with the caller on it, never in a local session.
bool MaySend(HostSession& host) {
  CallerLink& c = host.com;
  return Live(c) && !host.info.LocalMode && Driver(c).carrier(c.link);
}

// True when a decoded byte waits; takes in what the link has meanwhile.
bool DecodedReady(CallerLink& c) {
  while (c.charset.ready < 0 && Driver(c).charReady(c.link))
    c.charset.ready = DecodeFromCaller(c.charset.in, Driver(c).readChar(c.link));
  return c.charset.ready >= 0;
}

// What the sysop can put right when the link does not start.
std::string LinkFailureNote(const HostSession& host) {
  const CallerLink& c = host.com;
  const std::string named = LinkNamed();
  if (!named.empty()) return "the caller's link, " + named + ", could not be started";
  // The drop file's line passed its checks; only the start itself failed.
  if (!host.info.Host.LinkFile.empty()) {
    const std::string line = c.link.givenFd >= 0 ? "descriptor " + std::to_string(c.link.givenFd)
                             : !c.link.devicePath.empty()
                                 ? c.link.devicePath
                                 : "COM" + std::to_string(c.ComPort + 1) + ", " + SerialDevicePath(c.ComPort);
    return "the caller's line of " + host.info.Host.LinkFile + ", " + line + ", could not be started";
  }
  const std::string options = "no link was named (--socket, --telnet, --device or --stdio), and ";
  if (c.ComPort >= kNoPort) return options + "DORINFO1.DEF names no COM port";
  return options + "COM" + std::to_string(c.ComPort + 1) + " of DORINFO1.DEF, /dev/ttyS" + std::to_string(c.ComPort) +
         ", could not be opened";
}

}  // namespace

void ResetCom() {
  CallerLink& c = Com();
  const bool joined = c.waitSourceAdded;
  c = CallerLink{};
  c.waitSourceAdded = joined;
}

void ComSetUtf8(bool on, bool lowGlyphs) {
  CallerCodec& charset = Com().charset;
  charset = CallerCodec{};
  charset.utf8 = on;
  charset.out.lowGlyphs = lowGlyphs;
}
bool ComUtf8() { return Com().charset.utf8; }

void ComSetLink(LinkHandle link) {
  CallerLink& c = Com();
  c.link = std::move(link);
  c.started = false;
  c.giveUpAtMs = 0;
  c.charset = CallerCodec{};
}
void ComSetDriver(const ComDriver* d) {
  LinkHandle link;
  link.driver = d;
  ComSetLink(std::move(link));
}
const ComDriver* ComActiveDriver() {
  const CallerLink& c = Com();
  return Live(c) ? c.link.driver : nullptr;
}

ComInitResult ComInit() {
  HostSession& host = ThisHost();
  CallerLink& c = host.com;
  if (c.ComPort == kNoPort) return {};
  if (!c.link.driver || !Driver(c).init(c.link, c.ComPort)) return ComInitResult{false, LinkFailureNote(host)};
  c.link.io.giveUpAtMs = c.giveUpAtMs;
  c.started = true;
  if (!c.waitSourceAdded) {
    PlatformAddWaitSource(LinkWatchForWait, LinkFlush, LinkAfterIdleWait, LinkSendNow);
    c.waitSourceAdded = true;
  }
  return {};
}

void ComDeinit() {
  CallerLink& c = Com();
  if (!Live(c)) return;
  Driver(c).flush(c.link);
  Driver(c).deinit(c.link);
  c.started = false;
}

uint16_t ComStatus() {
  CallerLink& c = Com();
  if (!Live(c)) return 0;
  uint16_t s = 0;
  if (Driver(c).carrier(c.link)) s |= kStatusCarrier;
  if (Driver(c).charReady(c.link)) s |= kStatusCharReady;
  if (Driver(c).outputEmpty(c.link)) s |= kStatusOutputEmpty;
  return s;
}

void ComSendChar(char ch) {
  HostSession& host = ThisHost();
  if (MaySend(host)) Send(host.com, std::string_view(&ch, 1));
}

void ComSendString(std::string_view text) {
  HostSession& host = ThisHost();
  if (!text.empty() && MaySend(host)) Send(host.com, text);
}

uint8_t ComReadChar() {
  CallerLink& c = Com();
  if (!Live(c)) return 0;
  if (!c.charset.utf8) return Driver(c).readChar(c.link);
  if (!DecodedReady(c)) return 0;
  const uint8_t b = static_cast<uint8_t>(c.charset.ready);
  c.charset.ready = -1;
  return b;
}
bool ComCharReady() {
  CallerLink& c = Com();
  return Live(c) && (c.charset.utf8 ? DecodedReady(c) : Driver(c).charReady(c.link));
}
bool ComInputStillEmpty() {
  CallerLink& c = Com();
  return !Live(c) || (c.charset.ready < 0 && Driver(c).inputStillEmpty && Driver(c).inputStillEmpty(c.link));
}
bool ComCarrier() {
  CallerLink& c = Com();
  return Live(c) && Driver(c).carrier(c.link);
}

bool ComWaitSeesCarrier() {
  const CallerLink& c = Com();
  return Live(c) && !c.link.modemLines;
}

void ComDrain() {
  CallerLink& c = Com();
  if (!Live(c)) return;
  // The wait is bounded; each flush within it stops at the same time.
  int64_t& until = c.link.io.giveUpAtMs;
  const int64_t limitAt = LinkNowMs() + kDrainLimitMs;
  if (until == 0 || until > limitAt) until = limitAt;
  Driver(c).flush(c.link);
  while (Live(c) && Driver(c).carrier(c.link) && !Driver(c).outputEmpty(c.link) && LinkNowMs() < until) {
    PlatformDelayMs(10);
    if (Live(c)) Driver(c).flush(c.link);
  }
  c.link.io.giveUpAtMs = c.giveUpAtMs;
}

void ComPurge() {
  HostSession& host = ThisHost();
  CallerLink& c = host.com;
  if (!Live(c)) return;
  Driver(c).purge(c.link);
  if (host.modemConfig[modemconfig::kSendBreak]) {
    Driver(c).setBreak(c.link, true);
    PlatformDelayMs(250);
    Driver(c).setBreak(c.link, false);
    PlatformDelayMs(250);
  }
}

void ComSetDTR(bool raise) {
  CallerLink& c = Com();
  if (!Live(c)) return;
  Driver(c).flush(c.link);
  Driver(c).setDtr(c.link, raise);
}

void ComGiveUpAfter(unsigned ms) {
  CallerLink& c = Com();
  const int64_t at = LinkNowMs() + ms;
  if (c.giveUpAtMs == 0 || at < c.giveUpAtMs) c.giveUpAtMs = at;
  int64_t& linkAt = c.link.io.giveUpAtMs;
  if (linkAt == 0 || c.giveUpAtMs < linkAt) linkAt = c.giveUpAtMs;
}
