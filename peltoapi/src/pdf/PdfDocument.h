#pragma once
// A PDF opened for an incremental update or for reading one revision.
//
// The document's bytes are read through one descriptor held from open() to
// destruction, so that the bytes copied into an output are those qpdf read,
// even when the path is replaced meanwhile. The original bytes are never
// changed: updates are appended by IncrementalUpdate.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

class QPDF;
class QPDFObjectHandle;

namespace peltoapi::pdf {

// Receives a document's bytes in order, in chunks.
using ByteSink = std::function<void(std::span<const unsigned char>)>;

// The kind of the document's last cross-reference section, which an update
// repeats.
enum class XRefKind { Table, Stream };

class PdfDocument {
public:
    struct Options {
        // A document whose cross-reference data had to be rebuilt (or whose
        // header is not at its start) cannot take an incremental update as it
        // stands. When this folder is given and the document holds no
        // signature yet, it is rewritten completely into an unnamed file in
        // that folder (the output's folder, so that space is where the
        // output goes) and the update is built on the rewrite. Otherwise
        // such a document is refused: as DamagedSigned when the folder is
        // given but the document holds a signature, else as Damaged.
        std::filesystem::path rewriteFolder;
        // Rewrite (under the rules above) even when the cross-reference
        // data looked intact at open: for a document whose damage showed
        // only while its objects were read (an offset a few bytes off).
        bool rewriteAlways = false;
        // For an invisible signature on this page (from 0; -1 the last):
        // a plain document is opened without qpdf reading its
        // cross-reference data or its page tree (see QuickOpen.h), and
        // answers only what such a signature reads: pageCount(), page() of
        // this page, the catalog, the trailer. Other documents open as
        // without it.
        std::optional<int> quickPage = std::nullopt;
    };

    // Opens `path`. An encrypted document is opened with the empty user
    // password (qpdf decrypts what it reads; IncrementalUpdate encrypts what
    // it writes). A document followed by bytes after its last revision
    // (after the last %%EOF, where no revision's end can be found any more)
    // is read as the revision that ends there; see lastRevisionEnd(). Throws
    // PdfError: InputOpen, NotPdf, Encrypted (a password is needed),
    // Damaged, DamagedSigned.
    static std::unique_ptr<PdfDocument> open(const std::filesystem::path& path,
                                             const Options& options);
    static std::unique_ptr<PdfDocument> open(const std::filesystem::path& path);

    ~PdfDocument() = default;
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // The parsed document; valid as long as this object.
    QPDF& qpdf() noexcept;

    // Bytes of the base an update is appended to: the input (or the
    // revision), or its complete rewrite.
    std::uint64_t size() const noexcept;
    // Where the document's last revision ends: size(), or less when bytes
    // that belong to no revision follow it. They stay in the base, and an
    // update is appended after them.
    std::uint64_t lastRevisionEnd() const noexcept;
    // True when the base is a complete rewrite of a damaged input.
    bool rewritten() const noexcept;
    XRefKind xrefKind() const noexcept;
    // Offset named by the base's last startxref: the /Prev of an update.
    std::uint64_t lastXRefOffset() const noexcept;

    // The revision of this document that ends after its first `length`
    // bytes (a signature's revision ends where its byte range ends), read
    // through this document's descriptor: it is made of the very bytes that
    // readBase() gives, whatever happens to the path meanwhile. Throws
    // PdfError: InvalidArgument for a rewritten document (its bytes are no
    // revision of the input), Damaged for a length beyond size() or
    // a prefix that is no document of its own, NotPdf as open().
    std::unique_ptr<PdfDocument> revision(std::uint64_t length) const;

    // True when `path` names the input file (also through links).
    bool isInputFile(const std::filesystem::path& path) const;

    // Streams the base's bytes [offset, offset + length) to `sink`. Throws
    // PdfError (InputOpen) when they cannot be read.
    void readBase(std::uint64_t offset, std::uint64_t length, const ByteSink& sink) const;

    int pageCount();
    // Page `index` from 0; -1 is the last page. Throws PdfError (PageRange).
    QPDFObjectHandle page(int index);

    // Called by IncrementalUpdate: a document takes one update, as the
    // object numbers of an update depend on what was added before. Throws
    // PdfError (InvalidArgument) on a second call; open the file again for
    // another update.
    void claimForUpdate();

    // True when the document was opened the quick way (Options::quickPage).
    bool quick() const noexcept;
    // The first object number no object of the document can hold: the
    // trailer's /Size, or one past the highest number the cross-reference
    // data lists in use (tables and streams alike), whichever is greater.
    // Neither needs an object of the document to be read.
    long long firstUnlistedNumber();

    // Throws PdfError (Damaged) when qpdf has rebuilt the cross-reference
    // data since open() (it may do so lazily when it meets a broken offset).
    void checkIntact();

    struct Impl;

private:
    explicit PdfDocument(std::unique_ptr<Impl> impl);
    // Deleted by a function of the side that made it: a document is made by
    // the engine module and may be destroyed by the library (Engine.h).
    std::unique_ptr<Impl, void (*)(Impl*)> impl_;
};

} // namespace peltoapi::pdf
