/*
 * Output side of the C entry points: copies text into buffers supplied by the caller, and reports
 * failures to stderr, when wanted, and to the trace.
 */
#include "entry.h"

#include "trace/Trace.h"

#include <cstdio>
#include <cstring>

namespace peltoapi::detail {

void writeText(char* buf, std::size_t capacity, std::string_view text, int* len) noexcept
{
    if (buf == nullptr || capacity == 0) {
        if (len != nullptr) *len = 0;
        return;
    }
    std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    // With capacity 3, "aé" (bytes 61 C3 A9) is first cut at 2, inside the é, then steps back to
    // 1.
    if (n < text.size()) {
        // Step back over UTF-8 continuation bytes so that a cut text stays valid.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
    }
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    if (len != nullptr) *len = static_cast<int>(n);
}

void recordFailure(const char* entry, const char* what) noexcept
{
    if (stderrWanted()) std::fprintf(stderr, "peltoapi: %s failed: %s\n", entry, what);
    trace(kTraceError, entry, what);
}

} // namespace peltoapi::detail
