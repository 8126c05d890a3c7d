/*
 * Reads the directory chain of a classic TIFF file, produces the bytes that a page's signature
 * covers, and writes a copy of the file with new signatures added. readLayout() comes first, and
 * its Layout is passed with the same file bytes to signedBytes() and withSignatures(), because
 * entries are kept as file offsets and earlier signatures as views into those bytes. Reader does
 * the bounds checks and the byte order. Signing appends new directories and changes nothing else
 * in the original but the first directory's offset in the header, so strips and values stay where
 * they were.
 */
#include "tiff/TiffSignatures.h"

#include "Error.h"
#include "peltoapi.h"

#include <zvplatform/files.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>
#include <string>

namespace peltoapi::tiff {

namespace {

// The first text is the technical message, the second the German one for the user.
[[noreturn]] void damaged(const std::string& what)
{
    throw Error(PELTO_E_DAMAGED, "TIFF: " + what, "Die TIFF-Datei ist beschädigt.");
}

// The tags whose values a page's signature covers besides its image data:
// what decides how the image data become pixels. Ascending.
constexpr std::array<std::uint16_t, 25> kSignedTags = {
    256, // ImageWidth
    257, // ImageLength
    258, // BitsPerSample
    259, // Compression
    262, // PhotometricInterpretation
    266, // FillOrder
    274, // Orientation
    277, // SamplesPerPixel
    278, // RowsPerStrip
    282, // XResolution
    283, // YResolution
    284, // PlanarConfiguration
    292, // T4Options
    293, // T6Options
    296, // ResolutionUnit
    317, // Predictor
    320, // ColorMap
    322, // TileWidth
    323, // TileLength
    338, // ExtraSamples
    339, // SampleFormat
    347, // JPEGTables
    530, // YCbCrSubSampling
    531, // YCbCrPositioning
    532, // ReferenceBlackWhite
};

// These four stay out of kSignedTags: signedBytes() feeds the lengths together with the data they
// measure and leaves the offsets out, so image data may move within the file without changing what
// is signed.
constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kTileByteCounts = 325;

// Bytes per value of a TIFF 6 field type; 0 for a type TIFF 6 does not
// have.
unsigned typeSize(std::uint16_t type) noexcept
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}

// The size of one element as it is swapped (a rational is two longs).
unsigned elementSize(std::uint16_t type) noexcept
{
    const unsigned size = typeSize(type);
    // Swapping a rational as one 8-byte unit would also exchange its numerator and denominator; as
    // two units of 4 bytes each keeps its place.
    return (type == 5 || type == 10) ? 4 : size;
}

// Access to the file by absolute offset, in the file's byte order. Offsets come from the file
// itself, so each read is checked first and throws the damaged-file error when it would leave the
// file.
class Reader {
public:
    Reader(Bytes file, bool little) : file_(file), little_(little) {}

    std::uint16_t u16(std::uint64_t at) const
    {
        need(at, 2);
        const unsigned char* p = file_.data() + at;
        return static_cast<std::uint16_t>(little_ ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1]);
    }
    std::uint32_t u32(std::uint64_t at) const
    {
        need(at, 4);
        const unsigned char* p = file_.data() + at;
        // Each byte is widened to unsigned before the shift; as a plain int, a byte of 128 or more
        // shifted by 24 would not fit.
        return little_ ? static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                             static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24
                       : static_cast<std::uint32_t>(p[3]) | static_cast<std::uint32_t>(p[2]) << 8 |
                             static_cast<std::uint32_t>(p[1]) << 16 | static_cast<std::uint32_t>(p[0]) << 24;
    }
    void need(std::uint64_t at, std::uint64_t length) const
    {
        // Compares by subtraction, since at + length could wrap around. In a file of 100 bytes,
        // offset 96 with length 4 passes and offset 97 does not.
        if (at > file_.size() || length > file_.size() - at) damaged("a value lies outside the file");
    }
    // A value or strip that a signature covers: inside the file and not in
    // the header, whose offset of the first directory signing rewrites.
    void needSigned(std::uint64_t at, std::uint64_t length) const
    {
        need(at, length);
        // An empty value covers no byte, so its offset does not matter.
        if (length > 0 && at < 8) damaged("a value lies in the header");
    }
    // The value bytes of an entry: inside it, or where its offset points.
    Bytes value(const Entry& e) const
    {
        const unsigned size = typeSize(e.type);
        if (size == 0) damaged("tag " + std::to_string(e.tag) + " has the unknown type " + std::to_string(e.type));
        // Computed in 64 bits: the largest count times 8 bytes does not fit in 32.
        const std::uint64_t length = static_cast<std::uint64_t>(e.count) * size;
        // The last four bytes of a 12-byte entry hold the value itself if it fits, otherwise its
        // offset. Two SHORTs make 4 bytes and sit in the entry; three make 6 and lie elsewhere.
        const std::uint64_t at = length <= 4 ? e.at + 8 : u32(e.at + 8);
        needSigned(at, length);
        return file_.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
    }
    // The unsigned integers of a SHORT or LONG entry.
    std::vector<std::uint32_t> integers(const Entry& e) const
    {
        if (e.type != 3 && e.type != 4) damaged("tag " + std::to_string(e.tag) + " is not SHORT or LONG");
        const Bytes v = value(e);
        std::vector<std::uint32_t> out;
        // Reserving comes after value(), which has shown that the values really lie in the file; a
        // made-up count is refused before it can ask for memory.
        out.reserve(e.count);
        // Turns the view back into a file offset, because u16() and u32() take offsets. This works
        // for values inside the entry as well as for those elsewhere.
        const std::uint64_t base = static_cast<std::uint64_t>(v.data() - file_.data());
        for (std::uint32_t i = 0; i < e.count; ++i) {
            out.push_back(e.type == 3 ? u16(base + 2u * i) : u32(base + 4u * i));
        }
        return out;
    }
    bool little() const noexcept { return little_; }

private:
    Bytes file_;
    bool little_;
};

// Returns the first entry with the tag, or null when there is none. It scans from the front, so it
// does not need the entries to be sorted. The pointer is valid as long as the page's entries are
// unchanged.
const Entry* find(const Page& page, std::uint16_t tag) noexcept
{
    for (const Entry& e : page.entries) {
        if (e.tag == tag) return &e;
    }
    return nullptr;
}

// Appends the highest byte first whatever the file's order, for the signed bytes: 0x0102 in 2
// bytes gives 01 02.
void putBig(std::vector<unsigned char>& out, std::uint64_t value, unsigned bytes)
{
    for (unsigned i = bytes; i-- > 0;) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Appends in the file's own order, for what goes into the new file: 42 in 2 bytes is 2A 00 in a
// little-endian file and 00 2A in a big-endian one.
void put(std::vector<unsigned char>& out, std::uint32_t value, unsigned bytes, bool little)
{
    for (unsigned i = 0; i < bytes; ++i) {
        const unsigned shift = little ? 8 * i : 8 * (bytes - 1 - i);
        out.push_back(static_cast<unsigned char>(value >> shift));
    }
}

// Overwrites four bytes that must already exist; it never extends the output.
void patch32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t value, bool little)
{
    for (unsigned i = 0; i < 4; ++i) {
        const unsigned shift = little ? 8 * i : 8 * (3 - i);
        out[at + i] = static_cast<unsigned char>(value >> shift);
    }
}

} // namespace

std::size_t Layout::signatureCount() const noexcept
{
    std::size_t n = 0;
    for (const Page& p : pages) n += p.signatures.size();
    return n;
}

// Signatures are numbered from 0 through all pages, each page's in stored order. With 2 on the
// first page and 1 on the second, n = 2 fails on the first, drops to 0 and yields page 1, round 0.
// When n is too large, the two outputs are left untouched.
bool Layout::locate(std::size_t n, std::size_t& page, std::size_t& round) const noexcept
{
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (n < pages[i].signatures.size()) {
            page = i;
            round = n;
            return true;
        }
        n -= pages[i].signatures.size();
    }
    return false;
}

// The results are views into value, header bytes included, in the order in which they were signed.
// An empty value gives an empty list.
std::vector<Bytes> splitSignatures(Bytes value)
{
    std::vector<Bytes> out;
    std::size_t at = 0;
    while (at < value.size()) {
        // A DER SEQUENCE of definite length, long form of at most four
        // length bytes.
        const std::size_t left = value.size() - at;
        if (left < 2 || value[at] != 0x30) damaged("the signature tag holds something else than DER sequences");
        std::uint64_t length = value[at + 1];
        std::size_t header = 2;
        if (length & 0x80) {
            const unsigned bytes = static_cast<unsigned>(length & 0x7F);
            // No length bytes would mean DER's forbidden indefinite length. The comparison with
            // what is left keeps the loop below inside the value.
            if (bytes == 0 || bytes > 4 || left < 2 + bytes) damaged("a signature of the signature tag is cut short");
            length = 0;
            // For 30 82 01 0A there are 2 length bytes, giving 0x010A = 266; with the 4 header
            // bytes the signature takes 270.
            for (unsigned i = 0; i < bytes; ++i) length = (length << 8) | value[at + 2 + i];
            header += bytes;
        }
        // The subtraction cannot wrap, since the checks above have shown that the header fits into
        // what is left.
        if (length > left - header) damaged("a signature of the signature tag is cut short");
        out.push_back(value.subspan(at, header + static_cast<std::size_t>(length)));
        // Advances by at least the two header bytes, so the loop ends even on empty sequences.
        at += header + static_cast<std::size_t>(length);
    }
    return out;
}

Layout readLayout(Bytes file)
{
    // Tested before anything else because the byte order marks are read directly, without Reader's
    // checks.
    if (file.size() < 8) throw Error(PELTO_E_FORMAT, "TIFF: no TIFF header", "Die Datei ist keine TIFF-Datei.");
    Layout layout;
    if (file[0] == 'I' && file[1] == 'I') {
        layout.littleEndian = true;
    } else if (file[0] == 'M' && file[1] == 'M') {
        layout.littleEndian = false;
    } else {
        throw Error(PELTO_E_FORMAT, "TIFF: no TIFF header", "Die Datei ist keine TIFF-Datei.");
    }
    const Reader r(file, layout.littleEndian);
    const std::uint16_t version = r.u16(2);
    if (version == 43) {
        throw Error(PELTO_E_FORMAT, "TIFF: BigTIFF is not signed", "BigTIFF-Dateien werden nicht unterstützt.");
    }
    if (version != 42) throw Error(PELTO_E_FORMAT, "TIFF: no TIFF header", "Die Datei ist keine TIFF-Datei.");

    // Offsets of the directories visited so far. A chain that points back to one of them would
    // otherwise never end.
    std::set<std::uint32_t> seen;
    std::uint32_t next = r.u32(4);
    if (next == 0) damaged("the file has no page");
    while (next != 0) {
        if (!seen.insert(next).second) damaged("the directory chain runs in a loop");
        if (seen.size() > kMaxPages) damaged("more pages than can be signed");
        Page page;
        page.directory = next;
        const std::uint16_t count = r.u16(next);
        // Checks all entries plus the four bytes of the next directory's offset at once: a
        // directory of 10 entries needs 124 bytes after its count.
        r.need(next + 2, 12u * count + 4u);
        bool signatureTag = false;
        for (std::uint32_t i = 0; i < count; ++i) {
            Entry e;
            // Keeping the entry's position lets Reader::value() find a value inside the entry, and
            // lets withSignatures() copy the 12 bytes unchanged.
            e.at = next + 2 + 12 * i;
            e.tag = r.u16(e.at);
            e.type = r.u16(e.at + 2);
            e.count = r.u32(e.at + 4);
            if (e.tag == kSignatureTag) {
                if (signatureTag) damaged("a page has two signature tags");
                signatureTag = true;
                if (e.type != kTypeUndefined && e.type != 1) damaged("the signature tag is not of bytes");
                // Split while reading, so a file with a malformed signature tag is refused here
                // and not only when signing.
                page.signatures = splitSignatures(r.value(e));
            }
            // The signature entry is listed too; withSignatures() filters it out when it builds
            // the new directory.
            page.entries.push_back(e);
        }
        next = r.u32(next + 2 + 12u * count);
        layout.pages.push_back(std::move(page));
    }
    return layout;
}

// Feeds the sink first the label, page position, tag values and strip count in one piece, then the
// length and data of each strip or tile. The signature tag is not among these, so adding
// signatures leaves earlier ones matching. Changing this order or any width would invalidate
// existing signatures.
void signedBytes(Bytes file, const Layout& layout, std::size_t page, const std::function<void(Bytes)>& sink)
{
    if (page >= layout.pages.size()) damaged("no such page");
    const Page& p = layout.pages[page];
    const Reader r(file, layout.littleEndian);

    std::vector<unsigned char> head(kSignedBytesLabel, kSignedBytesLabel + sizeof kSignedBytesLabel - 1);
    // The page's index and the number of pages bind the signature to its place: moving the page or
    // adding another one changes the signed bytes.
    putBig(head, page, 4);
    putBig(head, layout.pages.size(), 4);
    for (const std::uint16_t tag : kSignedTags) {
        const Entry* e = find(p, tag);
        // A missing tag adds nothing, not even a marker. The tag number written before each value
        // keeps the rest unambiguous.
        if (e == nullptr) continue;
        const Bytes v = r.value(*e);
        putBig(head, e->tag, 2);
        putBig(head, e->type, 2);
        putBig(head, e->count, 4);
        // Values in big-endian order, so that a file rewritten in the other
        // byte order signs the same bytes.
        const unsigned size = elementSize(e->type);
        // In a little-endian file the SHORT 300 is stored as 2C 01 and goes in as 01 2C. Single
        // bytes pass unchanged, as their element size is 1.
        for (std::size_t at = 0; at + size <= v.size(); at += size) {
            for (unsigned i = 0; i < size; ++i) {
                head.push_back(layout.littleEndian ? v[at + size - 1 - i] : v[at + i]);
            }
        }
    }

    // The presence of tile offsets decides between tiles and strips, and the matching byte counts
    // are then required.
    const bool tiled = find(p, kTileOffsets) != nullptr;
    const Entry* offsets = find(p, tiled ? kTileOffsets : kStripOffsets);
    const Entry* counts = find(p, tiled ? kTileByteCounts : kStripByteCounts);
    if (offsets == nullptr || counts == nullptr) damaged("page " + std::to_string(page + 1) + " has no image data");
    const std::vector<std::uint32_t> at = r.integers(*offsets);
    const std::vector<std::uint32_t> length = r.integers(*counts);
    if (at.size() != length.size()) damaged("page " + std::to_string(page + 1) + ": offsets and byte counts differ");
    // Every range is checked before the first call of the sink, so a damaged page fails without
    // part of its bytes having been handed over.
    for (std::size_t i = 0; i < at.size(); ++i) r.needSigned(at[i], length[i]);

    putBig(head, at.size(), 4);
    sink(head);
    for (std::size_t i = 0; i < at.size(); ++i) {
        std::vector<unsigned char> size;
        // The length before each piece fixes where the pieces divide; without it, moving bytes
        // from one strip to the next would give the same stream.
        putBig(size, length[i], 4);
        sink(size);
        sink(file.subspan(at[i], length[i]));
    }
}

// Expects one new signature per page, in page order. Each page gets a new directory at the end;
// the old directories stay in the file but are no longer reached from the header.
std::vector<unsigned char> withSignatures(Bytes file, const Layout& layout,
                                          const std::vector<std::vector<unsigned char>>& added)
{
    if (added.size() != layout.pages.size()) {
        throw Error(PELTO_E_INTERNAL, "TIFF: one signature per page expected");
    }
    const Reader r(file, layout.littleEndian);
    const bool little = layout.littleEndian;
    std::vector<unsigned char> out(file.begin(), file.end());
    // Starts at the header's field for the first directory; afterwards it is the last four bytes
    // of the directory just written.
    std::size_t link = 4; // where the offset of the next directory goes
    for (std::size_t i = 0; i < layout.pages.size(); ++i) {
        const Page& page = layout.pages[i];
        // The tag's value: the earlier signatures, then the new one.
        if (out.size() % 2 != 0) out.push_back(0);
        const std::uint64_t valueAt = out.size();
        // Copies from the original file's bytes and not from out, so out may reallocate as it
        // grows. The earlier signatures keep their order and contents.
        for (const Bytes s : page.signatures) out.insert(out.end(), s.begin(), s.end());
        out.insert(out.end(), added[i].begin(), added[i].end());
        // Taken before the padding byte is added, so that the tag's count covers signatures only;
        // a trailing zero would make splitSignatures() refuse the value.
        const std::uint64_t valueLength = out.size() - valueAt;
        if (out.size() % 2 != 0) out.push_back(0);
        const std::uint64_t directoryAt = out.size();

        std::vector<Entry> entries;
        for (const Entry& e : page.entries) {
            if (e.tag != kSignatureTag) entries.push_back(e);
        }
        // Directory entries are sorted by tag.
        const auto place = std::find_if(entries.begin(), entries.end(),
                                        [](const Entry& e) { return e.tag > kSignatureTag; });
        // Kept as an index because the insertion below invalidates the iterator.
        const std::size_t signatureIndex = static_cast<std::size_t>(place - entries.begin());
        // Only a placeholder that reserves the sorted position; its count and offset are written
        // from valueLength and valueAt below.
        entries.insert(place, Entry{kSignatureTag, kTypeUndefined, 0, 0});
        // The directory's count field has 16 bits, and the added tag may be the one that no longer
        // fits.
        if (entries.size() > 0xFFFF) damaged("a page has too many tags");

        put(out, static_cast<std::uint32_t>(entries.size()), 2, little);
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (k == signatureIndex) {
                put(out, kSignatureTag, 2, little);
                put(out, kTypeUndefined, 2, little);
                put(out, static_cast<std::uint32_t>(valueLength), 4, little);
                // Written as an offset, which is how TIFF reads this field only for values longer
                // than four bytes; the signatures together must therefore be longer than that.
                put(out, static_cast<std::uint32_t>(valueAt), 4, little);
            } else {
                r.need(entries[k].at, 12);
                // Copied byte for byte: values inside the entry keep the file's byte order, and
                // offsets stay right because the original data has not moved.
                out.insert(out.end(), file.begin() + entries[k].at, file.begin() + entries[k].at + 12);
            }
        }
        // Zero ends the chain. If another page follows, the next round replaces it with that
        // page's offset.
        put(out, 0, 4, little);
        // The 32-bit casts above may already have cut an offset short by now, but then the output
        // is thrown away here.
        if (out.size() > 0xFFFFFFFFu) {
            throw Error(PELTO_E_TOO_LARGE, "TIFF: the signed file would exceed 4 GiB",
                        "Die unterschriebene TIFF-Datei wäre größer als 4 GiB.");
        }
        patch32(out, link, static_cast<std::uint32_t>(directoryAt), little);
        link = out.size() - 4;
    }
    return out;
}

std::string readFile(const std::filesystem::path& path)
{
    std::string content;
    std::string error;
    // Cleared first, so that an EFBIG left over from an earlier call is not mistaken for this file
    // being larger than kMaxFileSize.
    errno = 0;
    if (!zv::platform::readFile(path, kMaxFileSize, content, &error)) {
        if (errno == EFBIG) {
            throw Error(PELTO_E_TOO_LARGE, "TIFF: " + error, "Die TIFF-Datei ist zu groß.");
        }
        throw Error(PELTO_E_INPUT_OPEN, "TIFF: " + error, "Die Datei kann nicht gelesen werden.");
    }
    return content;
}

} // namespace peltoapi::tiff
