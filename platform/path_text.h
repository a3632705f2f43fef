// Path names as text, without std::filesystem, whose paths bring the C++
// locales and streams into a program's start.
#pragma once
#include <string>
#include <string_view>

// The path with "." and empty elements dropped and each "name/.." taken
// away, as std::filesystem::path::lexically_normal gives it for POSIX: ".."
// above the root is dropped, one that climbs out of a relative path stays,
// and an empty result of a non-empty path is ".".
std::string LexicallyNormal(std::string_view path);
// `base` with `rest` below it; `rest` itself when it is absolute.
std::string JoinPath(std::string_view base, std::string_view rest);
// Everything before the path's last element ("/" for "/name"), empty for a
// path without a '/'.
std::string ParentPath(std::string_view path);
