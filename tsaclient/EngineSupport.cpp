/*
 * Holds the steps the timestamp engines share around a SOAP exchange: choosing the default host,
 * making user texts fit for the envelope, sending the call, and examining or unwrapping a returned
 * token. The functions keep no state between calls and report through return values and reference
 * parameters. Texts must pass toEnvelopeTexts before a request is built from them, and
 * refusedStatus must see a token before unwrapFirstGeneration shortens it.
 */
#include "EngineSupport.h"

#include "PortalSettings.h"
#include "SoapCall.h"
#include "WinInetSoapConnectorImpl.h"

#include <zvplatform/der.h>
#include <zvplatform/protection.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace peltotsa::engine {

namespace der = zv::platform::der;

std::string defaultHost()
{
    const auto settings = soap::loadPortalSettings();
    // Without stored settings the host comes from a default-constructed PortalSettings, so the
    // built-in value is kept in one place.
    return settings ? settings->defaultHost : soap::PortalSettings{}.defaultHost;
}

// Returns the body, or nullopt with the reason in error. On success error is not touched, so
// callers must set it from the parsed answer themselves.
std::optional<std::string> exchange(soap::SoapCall& call, soap::URL& url, std::string& error,
                                    const zv::trace::LoggerPtr& logger, bool logResponse)
{
    soap::WinInetSoapConnectorImpl connector;
    std::string local;
    std::string body = connector.execute(&call, &url, local);
    // Logged before the error test, so that whatever body came with a failed call is recorded too.
    if (logResponse) {
        ZV_TRACE_INFO(logger, "response = " << body);
    }
    if (!local.empty()) {
        error = local;
        return std::nullopt;
    }
    return body;
}

// Reads the status integer at the start of a DER response. A nullopt means only that no refusal
// was found: data that is malformed or has another shape gives it as well, and the token then goes
// on unchanged.
std::optional<std::string> refusedStatus(const unsigned char* token, int n)
{
    if (token == nullptr || n <= 0) return std::nullopt;
    try {
        const der::Bytes bytes(token, static_cast<std::size_t>(n));
        const der::Element response = der::read(bytes);
        // The outer sequence must span the whole buffer; with bytes left over, the data is not
        // taken for a response.
        if (response.tag != 0x30 || response.whole.size() != bytes.size()) return std::nullopt;
        const auto fields = der::children(response);
        if (fields.empty() || fields[0].tag != 0x30) return std::nullopt;
        const auto statusInfo = der::children(fields[0]);
        if (statusInfo.empty() || statusInfo[0].tag != 0x02 || statusInfo[0].content.empty()) return std::nullopt;
        const der::Bytes status = statusInfo[0].content;
        // More than eight bytes do not fit the 64-bit value below, so such a status is reported in
        // hexadecimal.
        if (status.size() > 8) {
            static const char* const kHex = "0123456789abcdef";
            std::string hex = "0x";
            for (const unsigned char b : status) {
                hex += kHex[b >> 4];
                hex += kHex[b & 0x0F];
            }
            return hex;
        }
        // Two's complement, big-endian.
        std::int64_t value = (status[0] & 0x80) != 0 ? -1 : 0;
        // Starting from -1 or 0 extends the sign: the single byte FF gives -1, and 80 gives -128.
        // The shift is done unsigned because shifting a negative value left is not defined in
        // every language version.
        for (const unsigned char b : status) value = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) << 8 | b);
        if (value == 0 || value == 1) return std::nullopt;
        return std::to_string(value);
    } catch (const der::Malformed&) {
        return std::nullopt;
    }
}

// Takes over an array made with new[]. It comes back untouched, with length unchanged, unless a
// wrapping is recognised; then the array is deleted and a shorter copy returned.
unsigned char* unwrapFirstGeneration(unsigned char* token, int& length)
{
    if (token == nullptr || length <= 8 || token[8] != 0) return token;
    // For a token starting 30 82 hh ll 30 03 02 01 00, byte 5 holds the length 3 of the status
    // sequence and byte 8 its value 0. The skip is 3 + 6 = 9, which lands just behind the status.
    const int skip = static_cast<int>(token[5]) + 6;
    const int rest = length - skip;
    // Byte 5 comes from the data and may point past the end: with length 20 and byte 5 equal to
    // 30, rest is -16. The test keeps such a value away from the allocation and the copy.
    if (rest < 1 || rest > 63999) return token;
    const auto size = static_cast<std::size_t>(rest);
    auto* inner = new unsigned char[size];
    std::memcpy(inner, token + skip, size);
    delete[] token;
    length = rest;
    return inner;
}

namespace {

// Hands each code point of a UTF-8 text to `visit`; false when the text is
// not well-formed UTF-8 (overlong forms, surrogates and values above
// U+10FFFF included). Nothing of the text is copied: it may be a secret.
template <class Visit>
bool walkUtf8(const std::string& text, Visit&& visit)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        char32_t value = lead;
        char32_t least = 0;
        if (lead >= 0x80) {
            if (lead >= 0xC2 && lead <= 0xDF) {
                length = 2, value = lead & 0x1Fu, least = 0x80;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                length = 3, value = lead & 0x0Fu, least = 0x800;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                length = 4, value = lead & 0x07u, least = 0x10000;
            } else {
                return false;
            }
            // A sequence cut off at the end of the text must be caught before its following bytes
            // are read.
            if (i + length > text.size()) return false;
            for (std::size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0u) != 0x80u) return false;
                value = (value << 6) | (next & 0x3Fu);
            }
            // The smallest value allowed for the length exposes overlong forms that the lead byte
            // lets through, such as E0 80 80. For C3 A4 the value is 3 * 64 + 36 = E4, above the
            // least value 80.
            if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        }
        visit(value);
        i += length;
    }
    return true;
}

// What an ISO-8859-1 XML document carries as a character.
bool carried(char32_t c) { return c <= 0xFF && (c >= 0x20 || c == '\t' || c == '\n' || c == '\r'); }

} // namespace

// Checks all texts first and converts afterwards, so a rejected text leaves every one of them
// unchanged. Well-formed UTF-8 stays as it is; anything else is read as ISO-8859-1 and rewritten
// as UTF-8. The error names the field but never its content, which may be a password.
bool toEnvelopeTexts(std::initializer_list<std::pair<const char*, std::string*>> texts, std::string& error)
{
    std::vector<bool> latin1;
    for (const auto& [name, text] : texts) {
        bool ok = true;
        const bool utf8 = walkUtf8(*text, [&](char32_t c) { ok = ok && carried(c); });
        // The walk may have visited some characters before it failed, so ok is computed anew from
        // the bytes.
        if (!utf8) {
            // Each byte is the ISO-8859-1 character of its value.
            ok = std::all_of(text->begin(), text->end(), [](char c) { return carried(static_cast<unsigned char>(c)); });
        }
        if (!ok) {
            error = std::string("the ") + name +
                    " holds a character that the portal's ISO-8859-1 envelope cannot carry; nothing was sent";
            return false;
        }
        latin1.push_back(!utf8);
    }
    std::size_t index = 0;
    for (const auto& [name, text] : texts) {
        if (!latin1[index++]) continue;
        std::string converted;
        // A byte becomes two at most, so the string never has to grow in the loop and leaves no
        // partial copy of a secret in released memory.
        converted.reserve(text->size() * 2);
        for (const char c : *text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                converted.push_back(c);
            } else {
                // The byte E4 becomes C3 A4: its upper two bits go into the lead byte, its lower
                // six into the next.
                converted.push_back(static_cast<char>(0xC0 | (byte >> 6)));
                converted.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
            }
        }
        text->swap(converted);
        // After the swap, converted holds the former text, which is wiped before its memory is
        // released.
        zv::platform::wipe(converted);
    }
    return true;
}

WipeOnExit::~WipeOnExit() { zv::platform::wipe(m_secret); }

} // namespace peltotsa::engine
