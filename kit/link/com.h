// The serial link to the caller: the operations the kit needs of a FOSSIL
// driver, carried here by a link (a serial device, a socket, a telnet
// connection, standard I/O, or a test's memory link). With no port selected
// (ComPort 255) every operation does nothing and reports nothing there.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/link.h"
#include "platform/utf8_cp437.h"

constexpr uint16_t kNoPort = 255;

// A caller on a UTF-8 terminal: what is sent is encoded on the way out, what
// comes in is decoded back to code page 437 bytes.
struct CallerCharsetRec {
  bool utf8 = false;
  Utf8EncoderRec out;
  Utf8DecoderRec in;
  int ready = -1;  // a decoded byte not yet read
};

// The caller's link as the kit holds it.
struct ComRec {
  uint16_t ComPort = kNoPort;
  LinkRec link;                  // set by the command line or a test
  bool started = false;          // init succeeded and deinit not yet called
  bool waitSourceAdded = false;  // joined to the program's waits, once for the process
  int64_t giveUpAtMs = 0;        // see ComGiveUpAfter; 0: none
  CallerCharsetRec charset;
};
extern ComRec Com;

// No port, no link; a link already joined to the waits stays joined.
void ResetCom();

// What a link offers: the platform's link drivers, or a test's.
using ComDriver = LinkDriver;

// The link the next ComInit starts: one from the platform (its record says
// which descriptor or device), or a test's driver on a fresh record; nullptr:
// no link can be started.
void ComSetLink(LinkRec link);
void ComSetDriver(const ComDriver* driver);
const ComDriver* ComActiveDriver();

// The caller's terminal speaks UTF-8 (on) or code page 437 (off, the
// start): sends are encoded and reads decoded. A new driver starts off.
// lowGlyphs: bytes below 20h other than the line controls are glyphs (an
// ANSI caller's terminal); false sends them as they are (a plain caller's).
void ComSetUtf8(bool on, bool lowGlyphs = true);
bool ComUtf8();

// Starts the link. Without a port there is nothing to start: ok. A link that
// does not start is reported, not acted on: failureNote tells the sysop what
// to put right, and the start-up code decides what happens next.
struct ComInitResult {
  bool ok = true;
  std::string failureNote;
};
ComInitResult ComInit();
void ComDeinit();
uint16_t ComStatus();
void ComSendChar(char c);
void ComSendString(std::string_view text);
uint8_t ComReadChar();
bool ComCharReady();
// True when ComCharReady() is false and stays so until the input epoch moves
// (the driver says so).
bool ComInputStillEmpty();
bool ComCarrier();
// True when a wait on the link ends by itself if the carrier goes (a socket or
// pipe closing, a terminal hanging up); false for a serial port's DCD, which
// has to be asked.
bool ComWaitSeesCarrier();
void ComDrain();
void ComPurge();
void ComSetDTR(bool raise);

// From now on, waiting for the caller to take output (ComDrain, a flush, the
// link's release) stops after ms milliseconds at the latest; a later, longer
// limit does not lengthen an earlier one. For the end of the program.
void ComGiveUpAfter(unsigned ms);

// Status word bits, as a FOSSIL driver reports them.
constexpr uint16_t kStatusCarrier = 0x0080;
constexpr uint16_t kStatusCharReady = 0x0100;
constexpr uint16_t kStatusOutputEmpty = 0x4000;
