/*
 * Splits DER bytes into elements and makes the headers of new ones. read takes one element off the
 * front of its input, children repeats that over the content of a constructed element, and header
 * writes the tag and length octets that read parses. Bad input ends in a Malformed exception.
 */
#include "zvplatform/der.h"

namespace zv::platform::der {

namespace {

[[noreturn]] void malformed(const char* what) { throw Malformed(what); }

} // namespace

Element read(Bytes bytes)
{
    if (bytes.size() < 2) malformed("element cut short");
    const unsigned char tag = bytes[0];
    if ((tag & 0x1Fu) == 0x1Fu) malformed("multi-octet tag");
    std::size_t offset = 2;
    std::size_t length = bytes[1];
    if ((length & 0x80u) != 0) {
        const std::size_t octets = length & 0x7Fu;
        if (octets == 0) malformed("indefinite length");
        if (octets > sizeof(std::size_t) || octets > bytes.size() - 2) malformed("length cut short");
        length = 0;
        // Most significant octet first: 82 01 F4 gives (0x01 << 8) | 0xF4 = 500, and the content
        // starts at offset 4.
        for (std::size_t i = 0; i < octets; ++i) length = (length << 8) | bytes[2 + i];
        offset += octets;
    }
    // Subtracting avoids the wrap that offset + length could have with a huge length.
    if (length > bytes.size() - offset) malformed("content runs past the end");
    Element element;
    element.tag = tag;
    element.whole = bytes.first(offset + length);
    element.content = bytes.subspan(offset, length);
    return element;
}

std::vector<Element> children(const Element& constructed)
{
    if ((constructed.tag & 0x20u) == 0) malformed("primitive element where a constructed one belongs");
    std::vector<Element> result;
    Bytes rest = constructed.content;
    while (!rest.empty()) {
        result.push_back(read(rest));
        // whole covers at least the tag and length octets, so the loop ends.
        rest = rest.subspan(result.back().whole.size());
    }
    return result;
}

std::vector<unsigned char> header(unsigned char tag, std::size_t length)
{
    std::vector<unsigned char> out{tag};
    if (length < 0x80) {
        out.push_back(static_cast<unsigned char>(length));
        return out;
    }
    std::vector<unsigned char> octets;
    // 500 gives the octets 01 F4, and the header becomes tag, 82, 01, F4.
    for (std::size_t n = length; n > 0; n >>= 8) octets.insert(octets.begin(), static_cast<unsigned char>(n & 0xFFu));
    out.push_back(static_cast<unsigned char>(0x80u | octets.size()));
    out.insert(out.end(), octets.begin(), octets.end());
    return out;
}

} // namespace zv::platform::der
