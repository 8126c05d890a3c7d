#pragma once
// The one DER reader of the system: just enough to take a structure apart
// (CMS signatures, time-stamp requests and replies) and to write the
// identifier and length octets around streamed content. Low tag numbers only (one identifier octet), definite lengths
// only: what DER allows for the structures read here.
//
// Elements are views into the caller's bytes, which must outlive them.

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv::platform::der {

using Bytes = std::span<const unsigned char>;

// Bytes that are no DER element of the kind the reader takes.
class Malformed : public std::runtime_error {
public:
    explicit Malformed(const std::string& what) : std::runtime_error("malformed DER: " + what) {}
};

struct Element {
    unsigned char tag = 0; // the identifier octet
    Bytes whole;           // identifier, length and content octets
    Bytes content;
};

// The element at the start of `bytes` (bytes after it are left alone).
// Throws Malformed when there is none, when its length is indefinite or
// runs past `bytes`, or when its tag number needs more than one octet.
Element read(Bytes bytes);

// The elements that make up a constructed element's content, in order.
// Throws Malformed as read() does, and for a primitive element.
std::vector<Element> children(const Element& constructed);

// Identifier and length octets of a definite-length element.
std::vector<unsigned char> header(unsigned char tag, std::size_t length);

} // namespace zv::platform::der
