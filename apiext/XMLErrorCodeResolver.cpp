/*
 * Loads an error-code catalogue through XMLErrorCodeParser, which calls back addErrorCode for each
 * finished entry, and answers lookups by code with a linear search.
 */
#include "peltoapiext/XMLErrorCodeResolver.h"

#include "Loggers.h"
#include "XMLErrorCodeParser.h"

namespace peltoapi::core {

XMLErrorCodeResolver::~XMLErrorCodeResolver() = default;

bool XMLErrorCodeResolver::Initialize(const std::string& path)
{
    ZV_TRACE_INFO(loggers::XMLErrorCodeResolver(), "entering XMLErrorCodeResolver::Initialize(" << path << ")");
    XMLErrorCodeParser parser;
    std::string status;
    const bool result = parser.read(path, this, status);
    ZV_TRACE_INFO(loggers::XMLErrorCodeResolver(),
                 "leaving XMLErrorCodeResolver::Initialize, " << status << ", " << m_codes.size() << " codes");
    return result;
}

void XMLErrorCodeResolver::addErrorCode(std::unique_ptr<ErrorCode> errorCode)
{
    if (errorCode) m_codes.push_back(std::move(errorCode));
}

// Returns the first entry with this code, so a later duplicate is not reached; the entry stays
// owned by m_codes.
const ErrorCode* XMLErrorCodeResolver::find(int code) const
{
    for (const auto& e : m_codes) {
        if (e->GetId() == code) return e.get();
    }
    return nullptr;
}

std::string XMLErrorCodeResolver::getMessage(int code) const
{
    const ErrorCode* entry = find(code);
    if (entry != nullptr && !entry->GetMessage().empty()) return entry->GetMessage();
    // Entry 1 supplies the fallback message; stopping here keeps the call below from recursing
    // without end when that entry is missing or empty.
    if (code == 1) return {};
    return getMessage(1);
}

int XMLErrorCodeResolver::getSeverity(int code) const
{
    const ErrorCode* entry = find(code);
    return entry != nullptr ? entry->GetSeverity() : SeverityInfo;
}

} // namespace peltoapi::core
