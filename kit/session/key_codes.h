// The second byte of an extended key (a 0 byte comes first): the scan codes a
// PC keyboard gives, which the local keyboard and a caller's terminal keys
// are translated to.
#pragma once
#include <cstdint>

namespace keycode {
constexpr uint8_t kAltQ = 16;
constexpr uint8_t kAltO = 24;
constexpr uint8_t kAltS = 31;
constexpr uint8_t kAltG = 34;
constexpr uint8_t kAltH = 35;
constexpr uint8_t kAltJ = 36;
constexpr uint8_t kAltL = 38;
constexpr uint8_t kAltN = 49;
constexpr uint8_t kF1 = 59;  // F1 to F10 are 59 to 68
constexpr uint8_t kF8 = 66;
constexpr uint8_t kF9 = 67;
constexpr uint8_t kF10 = 68;
constexpr uint8_t kHome = 71;
constexpr uint8_t kUp = 72;
constexpr uint8_t kPageUp = 73;
constexpr uint8_t kLeft = 75;
constexpr uint8_t kRight = 77;
constexpr uint8_t kEnd = 79;
constexpr uint8_t kDown = 80;
constexpr uint8_t kPageDown = 81;
constexpr uint8_t kInsert = 82;
constexpr uint8_t kDelete = 83;
constexpr uint8_t kAltF1 = 104;  // Alt-F1 to Alt-F10 are 104 to 113
constexpr uint8_t kAltF10 = 113;
constexpr uint8_t kCtrlLeft = 115;
constexpr uint8_t kCtrlRight = 116;

// Function key n (1 to 10), and with Alt.
constexpr uint8_t FunctionKey(int n) { return static_cast<uint8_t>(kF1 + n - 1); }
constexpr uint8_t AltFunctionKey(int n) { return static_cast<uint8_t>(kAltF1 + n - 1); }
}  // namespace keycode
