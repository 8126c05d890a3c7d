#pragma once
// A signature in an incremental update: a signature field with its widget
// on a page, the form's /SigFlags 3, and a signature dictionary
// (/Adobe.PPKLite, /ETSI.CAdES.detached) whose /Contents is reserved for the
// DER signature value and whose /ByteRange covers every other byte.
//
// Use: prepare() the update, then either feedSignedBytes() (digest only,
// nothing written) or writeOutput() (write and digest in one pass over the
// document), sign the digest, and SignedOutput::complete() with the value.
// The same document and request always give the same bytes: the field name,
// the object numbers, the /ID and the size of /Contents follow from them
// alone, so that a value prepared in one call can be merged in another.
// Documents encrypted with AES are the exception: the update's strings and
// streams start with random initialisation vectors.

#include "FormFields.h"
#include "IncrementalUpdate.h"
#include "PdfDocument.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace peltoapi::pdf {

struct SignatureRequest {
    std::string signerName; // /Name, UTF-8
    std::string reason;     // /Reason, UTF-8; left out when empty
    std::string location;   // /Location, UTF-8; left out when empty
    std::string signingTime; // /M, a PDF date such as "D:20240131120000+01'00'"
    // Bytes reserved for the DER signature value (see reservedContentsSize).
    std::size_t contentsSize = 0;
    // Page of the widget from 0; -1 is the last page.
    int page = 0;
    // The widget's rectangle in points (llx, lly, urx, ury); all zero for an
    // invisible signature.
    std::array<double, 4> rect{0, 0, 0, 0};
    // Called with the update and the widget dictionary before the widget is
    // added: the place to give a visible signature its appearance.
    std::function<void(IncrementalUpdate&, QPDFObjectHandle& widget)> decorateWidget;
};

// The current local time as a PDF date with the offset of local time from
// UTC: "D:YYYYMMDDhhmmss+hh'mm'".
std::string pdfDate(std::time_t when);

// A visible signature: the field at the box's anchor, x, y, width and height
// on `page` (from 0, -1 the last), its appearance made of the background
// image (none when empty) and the texts.
struct VisibleLook {
    int page = 0;
    FieldBox box;
    std::filesystem::path background;
    std::vector<AppearanceText> texts;
};

// Gives `request` the page, rectangle and appearance of `look` on
// `document`. Everything that can fail does so here, before anything is
// written: PdfError Placement (no such page, or the field not on it),
// Image, Damaged.
void placeVisibleSignature(PdfDocument& document, SignatureRequest& request, const VisibleLook& look);

// The /Contents size for a signature value that carries a certificate chain
// of `chainBytes` DER bytes plus a signature time stamp token of up to
// 16 KiB: the chain, the token and room for the signer info around them.
std::size_t reservedContentsSize(std::size_t chainBytes);

class SignedOutput;

class PreparedSignature {
public:
    // Builds the update on `document`, which must outlive the result and
    // takes no other update. Throws
    // PdfError: InvalidArgument (contents size 0 or above 4 MiB, a signing
    // time that is no PDF date), PageRange, Damaged, ChangesForbidden (an
    // encrypted document whose permissions forbid a signature), Encrypted
    // (an encryption this writer cannot apply), CertifiedNoChanges (a
    // document certified with DocMDP permission 1, see Certification.h).
    static std::unique_ptr<PreparedSignature> prepare(PdfDocument& document,
                                                      const SignatureRequest& request);

    // The new field's name: "Signature1", "Signature2", ..., the first one
    // the form does not hold yet.
    const std::string& fieldName() const noexcept { return fieldName_; }
    // /ByteRange: offset and length of the bytes before and after /Contents.
    const std::array<std::uint64_t, 4>& byteRange() const noexcept { return byteRange_; }
    std::size_t contentsCapacity() const noexcept { return capacity_; }
    std::uint64_t outputSize() const noexcept { return update_.start + update_.size(); }

    // Streams the bytes the signature covers, in order, to `sink`.
    void feedSignedBytes(const ByteSink& sink) const;

    // Writes the document with the update (its /Contents still empty) to a
    // file beside `output` and streams the signed bytes to `sink` on the way.
    // `output` itself is touched only by SignedOutput::complete(). Throws
    // PdfError: SameFile when `output` names the input, OutputWrite,
    // InputOpen.
    std::unique_ptr<SignedOutput> writeOutput(const std::filesystem::path& output,
                                              const ByteSink& sink) const;

private:
    PreparedSignature(PdfDocument& document, UpdateBytes update);
    static std::unique_ptr<PreparedSignature> build(PdfDocument& document, const SignatureRequest& request);

    PdfDocument& document_;
    UpdateBytes update_;
    std::string fieldName_;
    std::array<std::uint64_t, 4> byteRange_{};
    std::size_t capacity_ = 0;
    // Offsets within the update of the '<' and the '>' around /Contents.
    std::size_t open_ = 0;
    std::size_t close_ = 0;
};

// A written document waiting for its signature value. Destroyed without
// complete(), it leaves nothing behind.
class SignedOutput {
public:
    ~SignedOutput() = default;
    SignedOutput(const SignedOutput&) = delete;
    SignedOutput& operator=(const SignedOutput&) = delete;

    // Puts the DER `value` into /Contents and moves the file to its path.
    // Throws PdfError: SignatureTooLarge when the value does not fit (the
    // output path stays untouched), InvalidArgument for an empty value,
    // OutputWrite.
    void complete(std::span<const unsigned char> value);

private:
    friend class PreparedSignature;
    struct Impl;
    explicit SignedOutput(std::unique_ptr<Impl> impl);
    // Deleted by the side that made it, as a document's (PdfDocument.h).
    std::unique_ptr<Impl, void (*)(Impl*)> impl_;
};

} // namespace peltoapi::pdf
