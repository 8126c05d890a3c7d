// The error-code catalogue reader: any file is read or refused, never
// crashes, and what it reads stays within the bound of the XML set-up.

#include "FuzzSupport.h"

#include <peltoapiext/ErrorCode.h>
#include <peltoapiext/XMLErrorCodeResolver.h>
#include <zvxml/Reader.h>

using peltoapi::core::XMLErrorCodeResolver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = zv::fuzz::home() / "ERRORCODES-DE.xml";
    zv::fuzz::writeFile(file, data, size);
    XMLErrorCodeResolver resolver;
    const bool read = resolver.Initialize(file.string());
    // Each UTF-16 unit of the text becomes at most three bytes of UTF-8.
    constexpr std::size_t kMaxBytes = 3 * zv::xml::kMaxElementText;
    for (const auto& entry : resolver.entries()) {
        ZV_FUZZ_CHECK(entry->GetMessage().size() <= kMaxBytes, "a message beyond the bound");
        ZV_FUZZ_CHECK(entry->GetErrcode().size() <= kMaxBytes, "a short text beyond the bound");
    }
    if (read && !resolver.entries().empty()) {
        const auto& first = resolver.entries().front();
        if (!first->GetMessage().empty()) {
            ZV_FUZZ_CHECK(resolver.getMessage(first->GetId()) == first->GetMessage(), "the first entry is not found");
        }
    }
    return 0;
}
