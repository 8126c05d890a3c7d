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

// Lenient, for values that arrive from outside and are checked by other
// means (a digest or a signature over them): decodes the text up to its
// first "=" or first character outside the alphabet (a blank, a line end)
// and ignores the rest. A final group of 2 or 3 characters gives 1 or 2
// bytes, a single leftover character none. Never fails; the bytes of a
// damaged text simply come out shorter.
std::vector<std::uint8_t> base64DecodePrefix(std::string_view text);

} // namespace zv::platform
