/*
 * Embeds the picture's bytes and returns a view sized by sizeof.
 */
#include "setup/setup_screen.h"

namespace {
constexpr unsigned char kImage[] = {
#include "setup/setup_screen.inc"
};
}  // namespace

std::string_view SetupScreenImage() { return {reinterpret_cast<const char*>(kImage), sizeof kImage}; }
