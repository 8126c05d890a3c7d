#pragma once
// The library's TIFF signatures (peltoapi/TIFF-SIGNATURES.md): one CMS
// SignedData per page and signing round, kept in a private tag of the page,
// over the page's signed bytes. This is the format alone, on a file held in
// memory: reading the pages and their signatures, the bytes a signature of
// a page signs, and the file with one more signature on every page.
//
// Only classic TIFF: BigTIFF and anything without a TIFF header is
// PELTO_E_FORMAT; a file whose structure cannot be followed (a directory or
// a value outside the file, a loop in the directory chain, a malformed
// signature tag) is PELTO_E_DAMAGED. Every failure throws peltoapi::Error.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace peltoapi::tiff {

using Bytes = std::span<const unsigned char>;

// The private tag holding a page's signatures: unregistered, in the range
// TIFF leaves to private use without registration.
inline constexpr std::uint16_t kSignatureTag = 65110;
inline constexpr std::uint16_t kTypeUndefined = 7;

// The first bytes of every page's signed bytes.
inline constexpr char kSignedBytesLabel[] = "ZorvalisTiffPage";

// More pages than this are refused as damaged: no scan has them, and a
// crafted chain must not make the reader work for ever.
inline constexpr std::size_t kMaxPages = 65536;

struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    // The entry's 12 bytes as they stand in the file.
    std::uint32_t at = 0;
};

struct Page {
    std::uint32_t directory = 0; // offset of the page's directory
    std::vector<Entry> entries;
    // The DER ContentInfos of the signature tag, in signing order.
    std::vector<Bytes> signatures;
};

struct Layout {
    bool littleEndian = true;
    std::vector<Page> pages;

    std::size_t signatureCount() const noexcept;
    // Signature n in the library's numbering: page by page, and by signing
    // round within a page. {page, round}; false when n is out of range.
    bool locate(std::size_t n, std::size_t& page, std::size_t& round) const noexcept;
};

// Reads the header, the directory chain and each page's signature tag.
// `file` must outlive the result (the signatures are views into it).
Layout readLayout(Bytes file);

// The DER elements a signature tag's value holds one after another.
std::vector<Bytes> splitSignatures(Bytes value);

// Hands the signed bytes of page `page` to `sink` in order: the label, the
// page number and the page count, the fixed tags of the page with their
// values, and its strips or tiles. Throws PELTO_E_DAMAGED for a page whose
// image data or fixed tags cannot be read, or lie in the 8 bytes of the
// header (signing rewrites the header's offset of the first directory).
void signedBytes(Bytes file, const Layout& layout, std::size_t page,
                 const std::function<void(Bytes)>& sink);

// `file` with signature `added[i]` appended to page i's signature tag (one
// per page): the original bytes unchanged but for the header's offset of
// the first directory, followed by new directories that differ from the old
// ones in the signature tag only, chained in place of them. Throws
// PELTO_E_TOO_LARGE when the result would not fit classic TIFF's offsets.
std::vector<unsigned char> withSignatures(Bytes file, const Layout& layout,
                                          const std::vector<std::vector<unsigned char>>& added);

// Files larger than this are refused (PELTO_E_TOO_LARGE): a signed file is
// built in memory.
inline constexpr std::size_t kMaxFileSize = 512u << 20;

// The whole regular file at `path` (opened without ever blocking; a FIFO or
// device is refused). Throws PELTO_E_INPUT_OPEN or PELTO_E_TOO_LARGE.
std::string readFile(const std::filesystem::path& path);

} // namespace peltoapi::tiff
