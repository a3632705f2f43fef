// SHA-256, for the hash of the page's own style sheet in its
// Content-Security-Policy (so no other style can apply).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

std::array<uint8_t, 32> Sha256(std::string_view data);
std::string Base64(const uint8_t* bytes, size_t size);
