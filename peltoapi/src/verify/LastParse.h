#pragma once
// The parse of the value asked for last. The callers ask for a signer's
// certificate field by field, one call each, and a parse decodes every
// certificate the value carries: a later call is answered from the kept
// parse only for a value of exactly the same bytes. Instances are never
// destroyed (OpenSSL may be ended before this library's statics go).

#include <cstddef>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace peltoapi::verify {

template <class Parsed>
class LastParse {
public:
    // `use(parsed)` on the parse of `bytes`: the kept one when the last
    // value had these bytes, else `parse()`, which is kept unless `bytes`
    // are longer than `keepLimit`.
    template <class Parse, class Use>
    int with(std::string_view bytes, Parse&& parse, Use&& use,
             std::size_t keepLimit = std::numeric_limits<std::size_t>::max())
    {
        std::lock_guard lock(mutex_);
        if (!parsed_ || bytes != bytes_) {
            Parsed fresh = parse();
            parsed_.reset();
            bytes_.clear();
            if (bytes.size() > keepLimit) return use(fresh);
            bytes_.assign(bytes);
            parsed_.emplace(std::move(fresh));
        }
        return use(*parsed_);
    }

    // Keeps `parsed` as the parse of `bytes` (a check parsed the value the
    // callers ask about next).
    void keep(std::string_view bytes, Parsed parsed)
    {
        std::lock_guard lock(mutex_);
        bytes_.assign(bytes);
        parsed_.emplace(std::move(parsed));
    }

private:
    std::mutex mutex_;
    std::string bytes_;
    std::optional<Parsed> parsed_;
};

} // namespace peltoapi::verify
