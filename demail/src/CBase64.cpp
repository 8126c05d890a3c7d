/*
 * Hands the Base64 work to the platform library, after a check that keeps a negative length from
 * turning into a huge size_t.
 */
#include "peltodemail/CBase64.h"

#include <zvplatform/base64.h>

CBase64::~CBase64() = default;

std::string CBase64::encode(const unsigned char* data, int length)
{
    if (data == nullptr || length <= 0) {
        return {};
    }
    return zv::platform::base64Encode(data, static_cast<std::size_t>(length));
}

std::string CBase64::decode(const std::string& text)
{
    const auto bytes = zv::platform::base64DecodePrefix(text);
    return std::string(bytes.begin(), bytes.end());
}
