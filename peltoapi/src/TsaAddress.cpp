/*
 * Keeps one address per thread between the call that sets it and the call that uses it. Setting
 * clears the old value before checking the new one; taking swaps the string out, so a second take
 * finds it empty.
 */
#include "TsaAddress.h"

#include "peltoapi.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace peltoapi::detail {

namespace {

constexpr std::size_t kMaxAddress = 2048;

thread_local std::string pending;

bool usable(std::string_view url)
{
    if (url.size() > kMaxAddress) return false;
    for (const char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    const auto colon = url.find("://");
    if (colon == std::string_view::npos || url.size() == colon + 3) return false;
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https";
}

} // namespace

int setPendingTsa(const char* url) noexcept
{
    pending.clear();
    if (url == nullptr || *url == '\0') return PELTO_OK;
    // Reads at most 2049 bytes, enough for usable() to see that an address is too long.
    const std::string_view text(url, strnlen(url, kMaxAddress + 1));
    if (!usable(text)) return PELTO_E_TSA_URL;
    try {
        pending.assign(text);
    } catch (...) {
        return PELTO_E_NO_MEMORY;
    }
    return PELTO_OK;
}

const std::string& pendingTsa() noexcept { return pending; }

std::string takePendingTsa() noexcept
{
    std::string taken;
    taken.swap(pending);
    return taken;
}

} // namespace peltoapi::detail
