/*
 * Builds an incremental update that adds a signature field with a gap for the signature value, and
 * fills that gap once the value is known. PreparedSignature lays out the update and works out its
 * byte range; feedSignedBytes and writeOutput then pass on the covered bytes in file order, and
 * SignedOutput::complete writes the value into the output and commits it. placeVisibleSignature,
 * where used, has to run before prepare, as it fills in the request's page, rectangle and widget
 * hook. A prepared signature refers to its document, which must outlive it.
 */
#include "PdfSignature.h"

#include "Appearance.h"
#include "Certification.h"
#include "Fields.h"
#include "Form.h"
#include "FileIo.h"
#include "PdfError.h"
#include "Placement.h"

#include <zvplatform/hex.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cmath>
#include <cstdio>
#include <set>

namespace peltoapi::pdf {

namespace {

// Counted in bytes of the signature value; in the file each takes two hex digits, so the gap can
// reach 8 MiB.
constexpr std::size_t kMaxContents = 4 * 1024 * 1024;
// Page coordinates beyond this are no page's (the format's own limit for
// user space is 14,400 units per side).
constexpr double kMaxCoordinate = 1e6;
// Width of each /ByteRange number: room for any 64-bit offset, so that the
// placeholder has its final length before the offsets are known.
constexpr std::size_t kRangeWidth = 20;

// Checks length, prefix and character set, not the order or range of the fields:
// D:20240131120000+01'00' passes, and so does D:9999, while D:202 is too short.
bool isPdfDate(const std::string& text)
{
    if (text.size() < 6 || text.size() > 32 || text.compare(0, 2, "D:") != 0) return false;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'Z' || c == '\'')) return false;
    }
    return true;
}

// Left-aligned, so 0 becomes one digit and 19 spaces, which a PDF array reads as white space. The
// largest 64-bit number has exactly 20 digits, so resize never cuts one.
std::string padded(std::uint64_t value)
{
    std::string text = std::to_string(value);
    text.resize(kRangeWidth, ' ');
    return text;
}

// Takes the lowest free number: with Signature1 and Signature3 present the result is Signature2.
// The visitor does nothing, as only the collected names matter here.
std::string uniqueFieldName(QPDF& qpdf)
{
    std::set<std::string> names;
    detail::walkFields(qpdf, [](const detail::FieldVisit&) {}, &names);
    for (unsigned n = 1;; ++n) {
        std::string name = "Signature" + std::to_string(n);
        if (names.count(name) == 0) return name;
    }
}

} // namespace

void placeVisibleSignature(PdfDocument& document, SignatureRequest& request, const VisibleLook& look)
{
    QPDFObjectHandle target;
    try {
        target = document.page(look.page);
    } catch (const PdfError& e) {
        // For a visible field a missing page is a field that cannot be placed.
        if (e.kind() != PdfErrorKind::PageRange) throw;
        throw PdfError(PdfErrorKind::Placement, e.what());
    }
    const FieldBox& box = look.box;
    const PageFrame frame = frameOf(target);
    const DisplayedRect at = place(frame, box.anchor, box.x, box.y, box.width, box.height);
    request.page = look.page;
    request.rect = userRect(frame, at);
    AppearanceRequest appearance;
    // The size comes from the rectangle as placed on the displayed page, before userRect converts
    // it; the rotation is passed along separately.
    appearance.width = at.width;
    appearance.height = at.height;
    appearance.rotation = frame.rotation;
    appearance.background = look.background;
    appearance.texts = look.texts;
    // Captured by value, because the hook runs later, inside build(), when the local appearance is
    // gone.
    request.decorateWidget = [appearance](IncrementalUpdate& update, QPDFObjectHandle& widget) {
        QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
        ap.replaceKey("/N", addAppearance(update, appearance));
        widget.replaceKey("/AP", ap);
    };
}

PreparedSignature::PreparedSignature(PdfDocument& document, UpdateBytes update)
    : document_(document), update_(std::move(update))
{
}

std::unique_ptr<PreparedSignature> PreparedSignature::prepare(PdfDocument& document,
                                                              const SignatureRequest& request)
{
    try {
        return build(document, request);
    } catch (const QPDFExc& e) {
        // qpdf meets broken objects only when they are read.
        throw PdfError(PdfErrorKind::Damaged, e.what());
    }
}

// A document takes a single update, so the request, the page and the field name are settled before
// the IncrementalUpdate is made.
std::unique_ptr<PreparedSignature> PreparedSignature::build(PdfDocument& document,
                                                            const SignatureRequest& request)
{
    if (request.contentsSize == 0 || request.contentsSize > kMaxContents) {
        throw PdfError(PdfErrorKind::InvalidArgument,
                       "cannot reserve " + std::to_string(request.contentsSize) + " bytes for the signature");
    }
    if (!isPdfDate(request.signingTime)) {
        throw PdfError(PdfErrorKind::InvalidArgument, "'" + request.signingTime + "' is no PDF date");
    }
    for (double v : request.rect) {
        // NaN compares false with any limit, hence the separate isfinite test. The bound also
        // keeps the casts to long long below well defined.
        if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) {
            throw PdfError(PdfErrorKind::InvalidArgument, "the widget's rectangle is out of range");
        }
    }
    QPDF& qpdf = document.qpdf();
    QPDFObjectHandle page = document.page(request.page);
    const std::string fieldName = uniqueFieldName(qpdf);
    IncrementalUpdate update(document);
    if (update.encryption() != nullptr) update.encryption()->requireSigningAllowed();
    requireCertificationAllows(qpdf, DocumentChange::Signature);

    // The number is reserved first because the widget's /V has to refer to the signature before
    // its body exists.
    const QPDFObjGen signature = update.reserve();
    QPDFObjectHandle widget = QPDFObjectHandle::newDictionary();
    widget.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    widget.replaceKey("/Subtype", QPDFObjectHandle::newName("/Widget"));
    widget.replaceKey("/FT", QPDFObjectHandle::newName("/Sig"));
    widget.replaceKey("/T", QPDFObjectHandle::newUnicodeString(fieldName));
    widget.replaceKey("/V", qpdf.getObject(signature));
    widget.replaceKey("/F", QPDFObjectHandle::newInteger(132)); // print, locked
    widget.replaceKey("/P", page);
    QPDFObjectHandle rect = QPDFObjectHandle::newArray();
    for (double v : request.rect) {
        // Whole values are written as integers, others with two decimals: 100.0 becomes 100,
        // 72.456 becomes 72.46.
        rect.appendItem(v == static_cast<double>(static_cast<long long>(v))
                            ? QPDFObjectHandle::newInteger(static_cast<long long>(v))
                            : QPDFObjectHandle::newReal(v, 2));
    }
    widget.replaceKey("/Rect", rect);
    // The hook runs before add, so that its entries are part of the widget handed to the update.
    // Afterwards the handle that add returns is the one the form and the page get.
    if (request.decorateWidget) request.decorateWidget(update, widget);
    widget = update.add(widget);
    // 1 (signatures exist) + 2 (append only).
    detail::addToForm(update, widget).replaceKey("/SigFlags", QPDFObjectHandle::newInteger(3));
    detail::addToPage(update, page, widget);

    // The signature dictionary is written as text, so that the positions of
    // its placeholders are known; the hex digits of /Contents are a run of
    // '0', never held as text. In an encrypted document its strings are
    // encrypted, but /Contents is not, as the format demands.
    const auto textString = [&](const std::string& utf8) {
        return update.literal(signature, QPDFObjectHandle::newUnicodeString(utf8));
    };
    RawBody body;
    body.head = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached /ByteRange [";
    const std::size_t rangeAt = body.head.size();
    body.head += padded(0) + " " + padded(0) + " " + padded(0) + " " + padded(0) + "] /Contents <";
    // openAt is the position of '<' and closeAt that of '>', both counted from the start of the
    // body. With a head of 200 bytes and 1000 bytes reserved, openAt is 199, the run covers 200 to
    // 2199 and closeAt is 2200.
    const std::size_t openAt = body.head.size() - 1;
    body.runLength = request.contentsSize * 2;
    body.filler = '0';
    const std::size_t closeAt = body.head.size() + body.runLength;
    body.tail = "> /Name " + textString(request.signerName);
    if (!request.reason.empty()) body.tail += " /Reason " + textString(request.reason);
    if (!request.location.empty()) body.tail += " /Location " + textString(request.location);
    // The date passed isPdfDate and is plain ASCII, so it needs no Unicode string.
    body.tail += " /M " + update.literal(signature, QPDFObjectHandle::newString(request.signingTime)) + " >>";
    update.setBody(signature, std::move(body));

    UpdateBytes bytes = update.serialize();
    const std::size_t bodyAt = bytes.bodies.at(signature);
    std::unique_ptr<PreparedSignature> prepared(new PreparedSignature(document, std::move(bytes)));
    UpdateBytes& out = prepared->update_;
    prepared->fieldName_ = fieldName;
    prepared->capacity_ = request.contentsSize;
    // open_ and close_ count from the start of the update; out.start has to be added for a file
    // offset.
    prepared->open_ = bodyAt + openAt;
    prepared->close_ = bodyAt + closeAt;
    const std::uint64_t total = out.start + out.size();
    const std::uint64_t afterContents = out.start + prepared->close_ + 1;
    // The gap includes both angle brackets. With start 10000, open_ 500, close_ 2501 and an update
    // of 3000 bytes, the range is 0, 10500, 12502, 498.
    prepared->byteRange_ = {0, out.start + prepared->open_, afterContents, total - afterContents};
    const std::string range = padded(prepared->byteRange_[0]) + " " + padded(prepared->byteRange_[1]) + " " +
                              padded(prepared->byteRange_[2]) + " " + padded(prepared->byteRange_[3]);
    // The replacement is as long as the placeholder, so no offset moves. Positions count the run
    // of zeros, which the text does not hold, so textOffset has to translate them.
    out.text.replace(out.textOffset(bodyAt + rangeAt), range.size(), range);
    return prepared;
}

// Feeds the same bytes, in the same order, as writeOutput passes to its sink; both must match
// byteRange_, or the signature would not verify.
void PreparedSignature::feedSignedBytes(const ByteSink& sink) const
{
    document_.readBase(0, update_.start, sink);
    update_.feed(0, open_, sink);
    update_.feed(close_ + 1, update_.size(), sink);
}

struct SignedOutput::Impl {
    std::unique_ptr<detail::OutputFile> file;
    std::uint64_t hexAt = 0; // file offset of the first hex digit of /Contents
    std::size_t capacity = 0;
};

// The deleter is a function from this side, so the Impl is freed where it was allocated.
SignedOutput::SignedOutput(std::unique_ptr<Impl> impl)
    : impl_(impl.release(), [](Impl* made) { delete made; })
{
}

std::unique_ptr<SignedOutput> PreparedSignature::writeOutput(const std::filesystem::path& output,
                                                             const ByteSink& sink) const
{
    // Checked before the OutputFile is made, so that a refused output is not opened at all.
    if (document_.isInputFile(output)) {
        throw PdfError(PdfErrorKind::SameFile, "the output " + output.string() + " is the input");
    }
    auto impl = std::make_unique<SignedOutput::Impl>();
    impl->file = std::make_unique<detail::OutputFile>(output);
    // One past '<', at the first hex digit.
    impl->hexAt = update_.start + open_ + 1;
    impl->capacity = capacity_;
    detail::OutputFile& file = *impl->file;
    document_.readBase(0, update_.start, [&](std::span<const unsigned char> chunk) {
        file.append(chunk);
        sink(chunk);
    });
    const ByteSink written = [&](std::span<const unsigned char> chunk) { file.append(chunk); };
    const ByteSink signedAndWritten = [&](std::span<const unsigned char> chunk) {
        file.append(chunk);
        sink(chunk);
    };
    update_.feed(0, open_, signedAndWritten);
    // The gap goes to the file only, brackets included, since the signature does not cover it.
    update_.feed(open_, close_ + 1, written);
    update_.feed(close_ + 1, update_.size(), signedAndWritten);
    return std::unique_ptr<SignedOutput>(new SignedOutput(std::move(impl)));
}

// Both checks come before the write, so a refused value changes nothing in the file. A shorter
// value leaves zeros behind it: 700 bytes in a capacity of 1000 fill 1400 digits and leave 600.
void SignedOutput::complete(std::span<const unsigned char> value)
{
    if (value.empty()) throw PdfError(PdfErrorKind::InvalidArgument, "the signature value is empty");
    if (value.size() > impl_->capacity) {
        throw PdfError(PdfErrorKind::SignatureTooLarge,
                       "the signature value of " + std::to_string(value.size()) + " bytes exceeds the " +
                           std::to_string(impl_->capacity) + " bytes reserved for it");
    }
    impl_->file->writeAt(impl_->hexAt, zv::platform::hexEncode(value));
    // Last, so that the output is committed only with its signature value in place.
    impl_->file->commit();
}

} // namespace peltoapi::pdf
