// QUIPWALL.CFG: the sysop's choices for the door, fifteen CR LF lines: thirteen
// decimal numbers (0-255) and two texts. Read by the door and by quipsetup,
// written by quipsetup.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct DoorConfig {
  uint8_t CensorAdverts;                               // line 1, "Censor BBS Adverts"
  uint8_t StartingColor;                               // line 2, "Starting Color"
  uint8_t MaxNameLength;                               // line 3, "Maximum Name Length"
  uint8_t MenuColorLow, MenuColorNorm, MenuColorHigh;  // lines 4-6, "Menu Color Low/Norm/High"
  uint8_t LineColorLow, LineColorNorm, LineColorHigh;  // lines 7-9, "Line Color Low/Norm/High"
  uint8_t NameColorLow, NameColorNorm, NameColorHigh;  // lines 10-12, "Name Color Low/Norm/High"
  uint8_t CensorColor;                                 // line 13, "Censor Color"
  std::string AnonymousString;                         // line 14, "Anonymous String"
  std::string CensorString;                            // line 15, "Censor String"
};

constexpr const char* kConfigFileName = "QUIPWALL.CFG";
constexpr int kConfigNumberCount = 13;

// The setup program's defaults.
DoorConfig DefaultDoorConfig();

enum class ConfigFault {
  None,
  BadNumber,   // not a decimal integer
  OutOfRange,  // outside 0-255
};

struct ConfigParse {
  ConfigFault fault;
  int field;  // 1-based number whose reading failed, 0 when none
  int line;   // the file's line that holds it, 0 when none
};

// Reads the file's bytes into cfg. A number or text missing at the end of the
// file reads as 0 or empty.
ConfigParse ParseDoorConfig(std::string_view bytes, DoorConfig& cfg);

// What was wrong, for the sysop: "QUIPWALL.CFG line 2 (Starting Color): not a
// number". Empty when nothing was.
std::string ConfigFaultText(const ConfigParse& parse);

// The file's bytes for cfg.
std::string FormatDoorConfig(const DoorConfig& cfg);

// The thirteen numbers in file order, for loops over them.
uint8_t* ConfigNumber(DoorConfig& cfg, int index);  // index 0-12
