#pragma once
// Digests of whole files: MD5, SHA-1, SHA-256, SHA-384, SHA-512, RIPEMD-128
// and RIPEMD-160, by the file-digest number
//   0 MD5, 1 SHA-1, 2 SHA-256, 3 SHA-384, 4 SHA-512, 5 RIPEMD-128, 6 RIPEMD-160.
// Stateless: any thread may call it at any time.

#include <memory>
#include <string>

namespace peltoapi::hash {

class CFileHash {
public:
    // Size of the array getRawHash returns: room for every digest.
    static constexpr int kResultSize = 65;

    CFileHash();
    CFileHash(const CFileHash&) = default;
    CFileHash& operator=(const CFileHash&) = default;
    ~CFileHash();

    // The digest of the regular file at `file`: an array of kResultSize bytes
    // whose first `length` bytes are the digest. Null (and `length` 0) when no
    // digest results: a missing, empty or unreadable file, a folder or other
    // file that is not a regular one, a path of the system's path limit or
    // longer, an unknown algorithm number, and a file whose reading fails
    // part-way. Raises nothing.
    std::unique_ptr<unsigned char[]> getRawHash(const std::string& file, int algorithm, int& length) const;

    // The digest as upper-case hexadecimal text, two characters per byte;
    // empty text when getRawHash gives null.
    std::string getHashString(const std::string& file, int algorithm) const;
};

} // namespace peltoapi::hash
