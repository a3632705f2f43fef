// A *.msg file as another board's tosser may have filed it, read by the
// import: whatever it holds, a line that reaches the wall carries no control
// byte, only colours 0-15, and fits the row as a typed line does, whether it
// came as a wall's message or as one-liners.
#include <cstdint>
#include <string>
#include <vector>

#include "door/echo_import.h"
#include "door/echo_message.h"

namespace {

void CheckEntry(const WallEntry& entry) {
  if (entry.author.size() > 255 || entry.line.empty() || entry.line.size() % 2 != 0) __builtin_trap();
  for (char c : entry.author)
    if (static_cast<uint8_t>(c) < 0x20) __builtin_trap();
  for (size_t i = 0; i < entry.line.size(); i += 2) {
    const uint8_t attr = static_cast<uint8_t>(entry.line[i]), c = static_cast<uint8_t>(entry.line[i + 1]);
    if (attr < 40 || attr > 55 || c < 0x20) __builtin_trap();
  }
  // The last character stands in column 74 at the furthest.
  if (7 + entry.author.size() + entry.line.size() / 2 > 75) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  EchoLine msg;
  std::string why;
  const EchoRead result = ReadEchoMessage(bytes, msg, why);
  if (result == EchoRead::OtherSoftware) return 0;
  if (result != EchoRead::Line) {
    if (why.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  if (msg.msgid.empty()) __builtin_trap();
  if (msg.kind == EchoKind::Oneliner) {
    std::vector<WallEntry> entries;
    if (!OnelinerWallEntries(msg, entries, why)) return 0;
    if (entries.empty() || entries.size() > kMaxOneliners) __builtin_trap();
    for (const WallEntry& e : entries) CheckEntry(e);
    return 0;
  }
  WallEntry entry;
  if (!ForeignWallEntry(msg, entry, why)) return 0;
  CheckEntry(entry);
  return 0;
}
