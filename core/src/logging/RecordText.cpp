/*
 * Turns the numbers, times and outside texts of log events into the strings that records and
 * console replies hold. Names come from fixed switches or the message resources, times from the
 * core's clock or the system's, and EscapeField makes a text fit into a single field.
 */
#include "logging/RecordText.h"

#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <zvplatform/encoding.h>

namespace Zorvalis::Logging {

const char* FileSeverityName(int severity)
{
    switch (severity) {
    case 0: return "SUCCESS";
    case 1: return "INFO";
    case 2: return "WARNING";
    case 3: return "ERROR";
    case 4: return "FATAL";
    default: return "UNKNOWN";
    }
}

const char* MailSeverityName(int severity)
{
    return severity == 1 ? "INFORMATION" : FileSeverityName(severity);
}

std::string ModuleName(int module)
{
    unsigned id = 0;
    switch (module) {
    case 1: id = 10154; break;
    case 2: id = 10155; break;
    case 3: id = 10159; break;
    case 4: id = 10145; break;
    case 5: id = 10152; break;
    case 6: id = 10151; break;
    case 8: id = 10147; break;
    case 10: id = 10156; break;
    case 11: id = 10150; break;
    case 14: id = 10153; break;
    case 15: id = 10387; break;
    case 16: id = 10158; break;
    case 17: id = 11013; break;
    case 20: id = 11027; break;
    default: return "UNKNOWN";
    }
    return CMsg::GetRessString(id);
}

std::time_t Now(const ZorvalisCore* core)
{
    return core != nullptr ? core->GetClock().Now() : std::time(nullptr);
}

std::string LocalTime(std::time_t when, const char* format)
{
    std::tm local{};
    if (::localtime_r(&when, &local) == nullptr) {
        return {};
    }
    char buffer[64];
    // A result that does not fit the 64 bytes gives length 0, so the caller gets an empty text,
    // not a cut one.
    const std::size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, length);
}

std::string EscapeField(std::string_view raw, std::string_view separators)
{
    static constexpr char kHex[] = "0123456789abcdef";
    // Repaired before the loop, which then works byte by byte: bytes from 0x80 up pass unchanged,
    // so multi-byte characters stay whole.
    const std::string text = zv::platform::repairUtf8(raw);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if ((byte < 0x20 && c != '\t') || byte == 0x7f || separators.find(c) != std::string_view::npos) {
            // The high half-byte comes first: "|" is 0x7c, so 7 and 12 pick "7" and "c" and give
            // "\x7c".
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace Zorvalis::Logging
