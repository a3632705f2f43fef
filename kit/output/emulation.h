// The caller's emulation, as the exit record's flags give it, and the colour
// numbers ANSI uses for the PC's.
#pragma once
#include <cstdint>

#include "kit/link/session_info.h"

inline constexpr uint8_t AnsiColorMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};

enum class EmulationKind { Plain, Ansi, Avatar };
// AVATAR when AvatarFlag is set, else ANSI when AnsiFlag is set, else plain.
inline EmulationKind Emulation() {
  if (ThisHost().info.AvatarFlag) return EmulationKind::Avatar;
  if (ThisHost().info.AnsiFlag) return EmulationKind::Ansi;
  return EmulationKind::Plain;
}
