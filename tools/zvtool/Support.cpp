#include "Support.h"

#include <zvplatform/layout.h>

#include <charconv>

namespace zvtool {

bool parseInt(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

bool parseLong(const std::string& text, long& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

std::string oneLine(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::filesystem::path catalogueFile()
{
    const std::filesystem::path home = zv::platform::applicationHome(reinterpret_cast<const void*>(&catalogueFile));
    if (home.empty()) return {};
    return home / "xml" / "ERRORCODES-DE.xml";
}

} // namespace zvtool
