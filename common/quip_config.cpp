#include "common/quip_config.h"

#include <charconv>

DoorConfig DefaultDoorConfig() {
  return DoorConfig{1, 15, 35, 8, 7, 15, 2, 10, 15, 4, 4, 12, 15, "Fuckin' Lamer", "[CENSORED: BBS ADD]"};
}

uint8_t* ConfigNumber(DoorConfig& cfg, int index) {
  uint8_t* fields[kConfigNumberCount] = {&cfg.CensorAdverts, &cfg.StartingColor, &cfg.MaxNameLength, &cfg.MenuColorLow,
                                         &cfg.MenuColorNorm, &cfg.MenuColorHigh, &cfg.LineColorLow,  &cfg.LineColorNorm,
                                         &cfg.LineColorHigh, &cfg.NameColorLow,  &cfg.NameColorNorm, &cfg.NameColorHigh,
                                         &cfg.CensorColor};
  return fields[index];
}

namespace {

// The setup screen's names of the numbers, for telling the sysop which one is bad.
constexpr const char* kNumberLabels[kConfigNumberCount] = {
    "Censor BBS Adverts", "Starting Color",  "Maximum Name Length", "Menu Color Low",  "Menu Color Norm",
    "Menu Color High",    "Line Color Low",  "Line Color Norm",     "Line Color High", "Name Color Low",
    "Name Color Norm",    "Name Color High", "Censor Color"};

// A line ends at its CR (and a LF right after it is part of the end). A bare
// LF ends a line too, so that a file saved by a Unix editor still reads the
// same; no file with CR LF ends reads any differently for it.
size_t LineEnd(std::string_view bytes, size_t pos) {
  while (pos < bytes.size() && bytes[pos] != '\r' && bytes[pos] != '\n') ++pos;
  return pos;
}

void SkipLineEnd(std::string_view bytes, size_t& pos) {
  if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
  if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
}

void SkipLine(std::string_view bytes, size_t& pos) {
  pos = LineEnd(bytes, pos);
  SkipLineEnd(bytes, pos);
}

bool ParseInteger(std::string_view token, long& value) {
  if (token.empty()) return false;
  size_t start = 0;
  bool negative = false;
  if (token[0] == '+' || token[0] == '-') {
    negative = token[0] == '-';
    start = 1;
  }
  if (start == token.size()) return false;
  long v = 0;
  auto [end, ec] = std::from_chars(token.data() + start, token.data() + token.size(), v);
  if (ec == std::errc::result_out_of_range) {
    value = negative ? -1 : 256;  // out of range either way
    return end == token.data() + token.size();
  }
  if (ec != std::errc() || end != token.data() + token.size()) return false;
  value = negative ? -v : v;
  return true;
}

// The 1-based line of the file that holds the byte at pos.
int LineAt(std::string_view bytes, size_t pos) {
  int line = 1;
  for (size_t i = 0; i < pos && i < bytes.size(); ++i)
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) ++line;
  return line;
}

}  // namespace

ConfigParse ParseDoorConfig(std::string_view bytes, DoorConfig& cfg) {
  size_t pos = 0;
  for (int i = 0; i < kConfigNumberCount; ++i) {
    while (pos < bytes.size() && static_cast<uint8_t>(bytes[pos]) <= 0x20) ++pos;
    size_t start = pos;
    while (pos < bytes.size() && static_cast<uint8_t>(bytes[pos]) > 0x20 && pos - start < 32) ++pos;
    std::string_view token = bytes.substr(start, pos - start);
    long value = 0;
    if (!token.empty()) {
      if (!ParseInteger(token, value)) return ConfigParse{ConfigFault::BadNumber, i + 1, LineAt(bytes, start)};
      if (value < 0 || value > 255) return ConfigParse{ConfigFault::OutOfRange, i + 1, LineAt(bytes, start)};
    }
    *ConfigNumber(cfg, i) = static_cast<uint8_t>(value);
    SkipLine(bytes, pos);
  }
  std::string* texts[2] = {&cfg.AnonymousString, &cfg.CensorString};
  for (std::string* text : texts) {
    size_t start = pos;
    pos = LineEnd(bytes, pos);
    *text = std::string(bytes.substr(start, pos - start).substr(0, 255));
    SkipLineEnd(bytes, pos);
  }
  return ConfigParse{ConfigFault::None, 0, 0};
}

std::string ConfigFaultText(const ConfigParse& parse) {
  if (parse.fault == ConfigFault::None || parse.field < 1 || parse.field > kConfigNumberCount) return {};
  return std::string(kConfigFileName) + " line " + std::to_string(parse.line) + " (" + kNumberLabels[parse.field - 1] +
         "): " + (parse.fault == ConfigFault::BadNumber ? "not a number" : "not in the range 0-255");
}

std::string FormatDoorConfig(const DoorConfig& cfg) {
  DoorConfig copy = cfg;
  std::string out;
  for (int i = 0; i < kConfigNumberCount; ++i) out += std::to_string(*ConfigNumber(copy, i)) + "\r\n";
  out += cfg.AnonymousString + "\r\n";
  out += cfg.CensorString + "\r\n";
  return out;
}
