#include "EngineSupport.h"

#include "PortalSettings.h"
#include "SoapCall.h"
#include "WinInetSoapConnectorImpl.h"

#include <zvplatform/der.h>
#include <zvplatform/protection.h>

#include <cstdint>
#include <cstring>
#include <span>

namespace peltotsa::engine {

namespace der = zv::platform::der;

std::string defaultHost()
{
    const auto settings = soap::loadPortalSettings();
    return settings ? settings->defaultHost : soap::PortalSettings{}.defaultHost;
}

std::optional<std::string> exchange(soap::SoapCall& call, soap::URL& url, std::string& error,
                                    const log4cxx::LoggerPtr& logger, bool logResponse)
{
    soap::WinInetSoapConnectorImpl connector;
    std::string local;
    std::string body = connector.execute(&call, &url, local);
    if (logResponse) {
        LOG4CXX_INFO(logger, "response = " << body);
    }
    if (!local.empty()) {
        error = local;
        return std::nullopt;
    }
    return body;
}

std::optional<std::string> refusedStatus(const unsigned char* token, int n)
{
    if (token == nullptr || n <= 0) return std::nullopt;
    try {
        const der::Bytes bytes(token, static_cast<std::size_t>(n));
        const der::Element response = der::read(bytes);
        if (response.tag != 0x30 || response.whole.size() != bytes.size()) return std::nullopt;
        const auto fields = der::children(response);
        if (fields.empty() || fields[0].tag != 0x30) return std::nullopt;
        const auto statusInfo = der::children(fields[0]);
        if (statusInfo.empty() || statusInfo[0].tag != 0x02 || statusInfo[0].content.empty()) return std::nullopt;
        const der::Bytes status = statusInfo[0].content;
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
        for (const unsigned char b : status) value = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) << 8 | b);
        if (value == 0 || value == 1) return std::nullopt;
        return std::to_string(value);
    } catch (const der::Malformed&) {
        return std::nullopt;
    }
}

unsigned char* unwrapFirstGeneration(unsigned char* token, int& length)
{
    if (token == nullptr || length <= 8 || token[8] != 0) return token;
    const int skip = static_cast<int>(token[5]) + 6;
    const int rest = length - skip;
    if (rest < 1 || rest > 63999) return token;
    const auto size = static_cast<std::size_t>(rest);
    auto* inner = new unsigned char[size];
    std::memcpy(inner, token + skip, size);
    delete[] token;
    length = rest;
    return inner;
}

WipeOnExit::~WipeOnExit() { zv::platform::wipe(m_secret); }

} // namespace peltotsa::engine
