#include "kit/output/embedded_codes.h"

// Codes are expanded once display files and language texts land; until then
// every character stands for itself.
std::string DoorExpandCode(char c) { return std::string(1, c); }

std::string QuoteForOutput(std::string_view text) { return std::string(text); }
