// Generated inputs shared by the benchmarks and the scripted caller.
#pragma once
#include <cstddef>
#include <string>

#include "common/quip_config.h"
#include "door/wall_store.h"

// ANSI art of exactly `bytes` bytes: rows of CP437 shading and block
// characters and words, 79 columns wide, with colour changes (SGR) every few
// characters, an occasional cursor move, CR LF row ends. It holds no byte the
// embedded-code expander or the AVATAR stage acts on, so an ANSI caller
// receives it exactly as it stands.
std::string SampleAnsiArt(size_t bytes);

// AVATAR art of exactly `bytes` bytes, rows like SampleAnsiArt's: colour
// changes (16h 01h attr), runs of one character as repeats (19h ch n), an
// occasional cursor position (16h 08h row col), CR LF row ends. Like the ANSI
// art it holds no byte the expander acts on and no form feed, so an AVATAR
// caller receives it exactly as it stands.
std::string SampleAvatarArt(size_t bytes);

// A full wall: 11 entries of 60 characters each (the author with its
// separator, then the line), names and lines in the colours of their
// character classes under cfg, as lines typed without a colour change are
// stored.
WallContents SampleWall(const DoorConfig& cfg);
