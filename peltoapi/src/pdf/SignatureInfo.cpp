// What a signature dictionary's /ByteRange and /Contents say, read by both
// ways of reading a document's signatures.

#include "SignatureReader.h"

#include <algorithm>
#include <limits>

namespace peltoapi::pdf {

bool SignatureInfo::hasValidByteRange() const noexcept
{
    // The tests run left to right, so the size is known before any element is read and
    // byteRange[3] is known to be non-negative before it is subtracted, which keeps both that
    // subtraction and the sum in revisionEnd() from overflowing. {0, 100, 300, 50} passes and ends
    // at 350. readSignatures stores -1 for an entry that is no integer, which fails here in any
    // position.
    return byteRange.size() == 4 && byteRange[0] == 0 && byteRange[1] >= 0 && byteRange[2] >= byteRange[1] &&
           byteRange[3] >= 0 && byteRange[2] <= std::numeric_limits<std::int64_t>::max() - byteRange[3];
}

std::uint64_t SignatureInfo::revisionEnd() const noexcept
{
    return hasValidByteRange() ? static_cast<std::uint64_t>(byteRange[2] + byteRange[3]) : 0;
}

std::string_view SignatureInfo::value() const noexcept
{
    const std::string_view all(contents);
    // A DER SEQUENCE: tag, then a short or long form length.
    if (all.size() < 2 || static_cast<unsigned char>(all[0]) != 0x30) return all;
    const auto first = static_cast<unsigned char>(all[1]);
    std::size_t header = 2;
    std::size_t length = first;
    if (first & 0x80) {
        const std::size_t octets = first & 0x7F;
        // In the long form the low seven bits count the length octets that follow: 30 82 01 0A
        // gives two octets, a length of 266 and a header of 4, so 270 bytes are kept.
        if (octets == 0 || octets > 4 || all.size() < 2 + octets) return all;
        length = 0;
        for (std::size_t i = 0; i < octets; ++i) length = (length << 8) | static_cast<unsigned char>(all[2 + i]);
        header += octets;
    }
    // header is at most all.size() here, so the subtraction cannot wrap.
    if (length > all.size() - header) return all;
    return all.substr(0, header + length);
}

void sortInSigningOrder(std::vector<SignatureInfo>& signatures)
{
    std::stable_sort(signatures.begin(), signatures.end(), [](const SignatureInfo& a, const SignatureInfo& b) {
        const auto key = [](const SignatureInfo& s) {
            // revisionEnd() gives 0 for an invalid range, which would sort first; the largest key
            // puts it last.
            return s.hasValidByteRange() ? s.revisionEnd() : std::numeric_limits<std::uint64_t>::max();
        };
        return key(a) < key(b);
    });
}

} // namespace peltoapi::pdf
