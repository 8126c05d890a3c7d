#pragma once
// Bytes as hexadecimal text: two digits a byte, most significant first.

#include <span>
#include <string>

namespace zv::platform {

enum class HexCase { Lower, Upper };

// `separator`, when it is not '\0', stands between two bytes (never before
// the first or after the last).
std::string hexEncode(std::span<const unsigned char> bytes, HexCase letters = HexCase::Lower,
                      char separator = '\0');

} // namespace zv::platform
