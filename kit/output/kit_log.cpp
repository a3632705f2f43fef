#include "kit/output/kit_log.h"

#include "kit/link/session_info.h"
#include "kit/link/text_helpers.h"
#include "kit/output/prompt_texts.h"
#include "platform/cp437.h"
#include "platform/host_options.h"
#include "platform/hostfs.h"

namespace {

int DatePart(std::string_view date, size_t at) {
  if (date.size() < at + 2) return 0;
  return TextToNum(date.substr(at, 2));
}

}  // namespace

std::string FormatDate(std::string_view date, int style) {
  date = date.substr(0, 8);
  const int month = DatePart(date, 0);
  const int day = DatePart(date, 3);
  const int year = date.size() >= 8 ? TextToNum(date.substr(6, 2)) : 0;
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || year > 99) return "Invalid  ";
  if (style == 0) style = ThisHost().exitInfo[exitinfo::kDateStyle];
  if (style < 1 || style > 4) style = 4;
  auto chars = [&date](size_t from, size_t to) {  // 1-based, inclusive
    return std::string(date.substr(from - 1, to - from + 1));
  };
  switch (style) {
    case 1: return chars(4, 5) + "-" + chars(1, 2) + "-" + chars(7, 8) + " ";
    case 2: return chars(1, 2) + "-" + chars(4, 5) + "-" + chars(7, 8) + " ";
    case 3: return chars(7, 8) + "-" + chars(1, 2) + "-" + chars(4, 5) + " ";
    default: return chars(4, 6) + DoorPromptText(static_cast<uint16_t>(383 + month)) + chars(6, 8);
  }
}

std::string LogFileName() {
  // A log the sysop named is taken as spelled and at any length.
  std::string name = ThisHost().info.LogPath.empty() ? UpCaseText(HostConfigString(hostconfig::kLogFileName))
                                                     : ThisHost().info.LogPath;
  size_t at = name.find("*N");
  if (at != std::string::npos) name.replace(at, 2, NumToText(ThisHost().info.NodeNumber));
  return name;
}

std::string LogLine(std::string_view text) {
  if (ThisHost().hostConfig[hostconfig::kLogStyle] == 0) {
    return "> " + FormatDate(DateText(), 4).substr(0, 6) + " " + TimeText(true, false) + " RA" +
           PadLeft(NumToText(ThisHost().info.NodeNumber), 2, '0') + " " + std::string(text);
  }
  return "> " + TimeText(true, false) + "  " + std::string(text);
}

bool DoorLog(std::string_view text) {
  // A log line is one line of text: a control byte that came with a name or
  // a caller's text (a line end, an escape) is shown as "?".
  std::string clean = CutText(text);
  for (char& c : clean)
    if (static_cast<uint8_t>(c) < 0x20 || c == '\x7f') c = '?';
  // The door's own log may be read with today's tools; a host's log keeps
  // the host's bytes.
  if (HostOptions.logUtf8 && !ThisHost().info.Host.HostLog)
    return HostAppendAll(LogFileName(), Cp437ToUtf8(LogLine(clean)) + "\n");
  return HostAppendAll(LogFileName(), LogLine(clean) + "\r\n");
}
