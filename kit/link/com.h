// The serial link to the caller: the operations the kit needs of a FOSSIL
// driver, carried here by a link (a serial device, a socket, a telnet
// connection, standard I/O, or a test's memory link). With no port selected
// (ComPort 255) every operation does nothing and reports nothing there.
// The operations take no context: they work on the link of the session this
// process runs (ThisHost().com).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/link/caller_link.h"
#include "platform/link.h"

// No port, no link; a link already joined to the waits stays joined.
void ResetCom();

// What a link offers: the platform's link drivers, or a test's.
using ComDriver = LinkDriver;

// The link the next ComInit starts: one from the platform (its record says
// which descriptor or device), or a test's driver on a fresh record; nullptr:
// no link can be started.
void ComSetLink(LinkHandle link);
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
