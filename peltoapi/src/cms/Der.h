#pragma once
// Just enough DER to take a CMS apart at its top levels and to write the
// identifier and length octets around streamed content. Low tag numbers
// only (one identifier octet), definite lengths only: what OpenSSL's DER
// encoder writes.

#include <cstddef>
#include <span>
#include <vector>

namespace peltoapi::cms::der {

using Bytes = std::span<const unsigned char>;

struct Element {
    unsigned char tag = 0; // the identifier octet
    Bytes whole;           // identifier, length and content octets
    Bytes content;
};

// The element at the start of `bytes`. Throws CmsError (PELTO_E_FORMAT)
// when there is none, when its length is indefinite or runs past `bytes`,
// or when its tag number needs more than one octet.
Element read(Bytes bytes);

// The elements that make up a constructed element's content, in order.
// Throws as read() does.
std::vector<Element> children(const Element& constructed);

// Identifier and length octets of a definite-length element.
std::vector<unsigned char> header(unsigned char tag, std::size_t length);

} // namespace peltoapi::cms::der
