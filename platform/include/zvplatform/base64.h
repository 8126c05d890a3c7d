#pragma once
// Base64 (RFC 4648, standard alphabet, with padding).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::platform {

std::string base64Encode(const std::uint8_t* data, std::size_t length);
std::string base64Encode(std::string_view data);

// Strict: white space, a character outside the alphabet, a wrong length or
// misplaced padding give nullopt, never a partial result.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

} // namespace zv::platform
