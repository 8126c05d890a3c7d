#pragma once
// Base64 of RFC 4648 (standard alphabet) for the values of De-Mail integrity
// headers. Encoding pads with "="; decoding is lenient: it stops at the first
// "=" or the first character outside the alphabet, so a damaged value comes
// out shorter instead of failing. Stateless; safe on any number of threads.

#include <string>

class CBase64 {
public:
    CBase64() = default;
    CBase64(const CBase64&) = default;
    CBase64& operator=(const CBase64&) = default;
    virtual ~CBase64();

    // The Base64 text of `length` bytes at `data`, without line breaks; a
    // length of 0 or less gives the empty text.
    static std::string encode(const unsigned char* data, int length);
    // The bytes (zero bytes included) of `text` up to its first "=" or
    // foreign character; a final group of 2 or 3 characters gives 1 or 2
    // bytes, a single leftover character none.
    static std::string decode(const std::string& text);
};
