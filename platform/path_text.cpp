#include "platform/path_text.h"

#include <vector>

std::string LexicallyNormal(std::string_view path) {
  if (path.empty()) return {};
  const bool absolute = path.front() == '/';
  std::vector<std::string_view> kept;
  bool trailing = false;  // the last element named a directory: "a/", "a/.", "a/b/.."
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(at, end - at);
    at = end + 1;
    const bool last = at > path.size();
    if (element.empty() || element == ".") {
      if (last) trailing = true;
      continue;
    }
    trailing = false;
    if (element == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        trailing = true;
      } else if (!absolute) {
        kept.push_back(element);
      }
      continue;
    }
    kept.push_back(element);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  if (kept.empty()) return absolute ? out : std::string(".");
  if (trailing && kept.back() != "..") out += '/';
  return out;
}

std::string JoinPath(std::string_view base, std::string_view rest) {
  if (!rest.empty() && rest.front() == '/') return std::string(rest);
  std::string out(base);
  if (!out.empty() && out.back() != '/') out += '/';
  out += rest;
  return out;
}

std::string ParentPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}
