// The serial link to the caller: the operations the kit needs of a FOSSIL
// driver, carried here by a link driver (a serial device, a socket, a telnet
// connection, standard I/O, or a test's memory link). With no port selected
// (ComPort 255) every operation does nothing and reports nothing there.
#pragma once
#include <cstdint>
#include <string_view>

constexpr uint16_t kNoPort = 255;
extern uint16_t ComPort;

// What a link offers. Every entry must be set.
struct ComDriver {
  bool (*init)();           // false: the link cannot be started
  void (*deinit)();
  bool (*carrier)();
  bool (*charReady)();
  uint8_t (*readChar)();    // only called after charReady answered true
  void (*send)(const char* data, size_t len);  // may buffer
  void (*flush)();          // sends what is buffered
  bool (*outputEmpty)();
  void (*purge)();          // throws away output not yet sent
  void (*setBreak)(bool on);
  void (*setDtr)(bool raise);
  int (*pollFd)();          // descriptor to wait on for input, -1 for none
};

// The link the next ComInit starts; nullptr: no driver is there.
void ComSetDriver(const ComDriver* driver);
const ComDriver* ComActiveDriver();

void ComInit();
void ComDeinit();
uint16_t ComStatus();
void ComSendChar(char c);
void ComSendString(std::string_view text);
uint8_t ComReadChar();
bool ComCharReady();
bool ComCarrier();
void ComDrain();
void ComPurge();
void ComSetDTR(bool raise);

// Status word bits, as a FOSSIL driver reports them.
constexpr uint16_t kStatusCarrier = 0x0080;
constexpr uint16_t kStatusCharReady = 0x0100;
constexpr uint16_t kStatusOutputEmpty = 0x4000;
