// The optional link from the wall to one FTN echo area: QUIPWALL.FTN beside
// QUIPWALL.CFG, a few "Keyword value" lines. Without the file the wall is
// this board's alone.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

constexpr const char* kEchoFileName = "QUIPWALL.FTN";

struct FtnAddress {
  uint16_t zone = 0, net = 0, node = 0, point = 0;
  bool operator==(const FtnAddress&) const = default;
};

// "zone:net/node" or "zone:net/node.point"; a "@domain" after it is allowed
// and ignored.
bool ParseFtnAddress(std::string_view text, FtnAddress& out);
// The 4D form; the point only when it is not 0.
std::string FtnAddressText(const FtnAddress& a);

// What each line typed here goes out as: the wall's own message, a message
// of the one-liner convention other boards' clients read, or one message
// that is both.
enum class EchoFormat { QuipWall, Oneliner, Both };

struct EchoSettings {
  bool linked = false;   // the file was there and sound
  std::string areaDir;   // the area's *.msg directory, with a trailing separator
  FtnAddress address;    // this board's address
  std::string boardTag;  // shown with this board's lines on the other boards
  std::string origin;    // text of the origin line
  EchoFormat format = EchoFormat::QuipWall;
  std::string boardName;  // the one-liners' Source line; the origin text unless given
};

constexpr size_t kMaxBoardTag = 8;
// "Source: " and the name fit a 79-column line.
constexpr size_t kMaxBoardName = 71;

// Reads the file's bytes. On a fault, error names the line ("line 3: ...")
// and settings.linked stays false.
bool ParseEchoSettings(std::string_view bytes, EchoSettings& settings, std::string& error);

enum class EchoLoad { NotLinked, Linked, Bad };
// Reads the file from the door's home directory into settings. Bad gives
// the message with the file's name in error.
EchoLoad LoadEchoSettings(EchoSettings& settings, std::string& error);
