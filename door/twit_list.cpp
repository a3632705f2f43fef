/*
 * Turns a file of names into keys and tests callers against them; both sides go through CallerKey,
 * so plain equality of keys decides a match.
 */
#include "door/twit_list.h"

#include <algorithm>

#include "door/post_limit.h"
#include "platform/hostfs.h"
#include "platform/utf8_cp437.h"

std::vector<std::string> ParseTwitList(std::string_view bytes) {
  std::vector<std::string> keys;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string key = CallerKey(HostTextToCp437(bytes.substr(pos, end - pos)));
    // For a last line without a newline this is size + 1, which ends the loop.
    pos = end + 1;
    if (key.empty() || key[0] == '#') continue;
    keys.push_back(key);
  }
  return keys;
}

bool LoadTwitList(const std::string& path, TwitList& list, std::string& why) {
  std::string bytes;
  if (!HostReadFile(path, bytes, &why)) return false;
  // Set after the read, so a failed read leaves list unchanged.
  list.on = true;
  list.keys = ParseTwitList(bytes);
  return true;
}

bool OnTwitList(const TwitList& list, std::string_view callerName) {
  if (!list.on) return false;
  const std::string key = CallerKey(callerName);
  return std::find(list.keys.begin(), list.keys.end(), key) != list.keys.end();
}
