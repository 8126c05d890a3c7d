#pragma once
// Failures of the PDF component. Every operation of peltoapi::pdf reports
// what went wrong as a PdfError of one kind; the kind fixes its status code
// and its German sentence.

#include "Error.h"

#include <stdexcept>
#include <string>

namespace peltoapi::pdf {

enum class PdfErrorKind {
    InputOpen,         // the input cannot be opened or read
    NotPdf,            // the input is no PDF at all
    Encrypted,         // the PDF opens only with a password, or by a handler that cannot be applied
    ChangesForbidden,  // the encrypted PDF's permissions forbid the change
    Damaged,           // broken beyond an incremental update (or rewrite refused)
    DamagedSigned,     // broken cross-reference data, and signatures a rewrite would break
    SameFile,          // output and input are one file
    OutputWrite,       // the output cannot be written
    SignatureTooLarge, // the signature value does not fit the space reserved for it
    PageRange,         // no such page
    InvalidArgument,   // a request the component cannot carry out as given
    ObjectLimit,       // the object numbers leave no room for the objects an update adds
    TooLarge,          // the update's offsets would not fit the cross-reference table
    Placement,         // a visible field does not fit its page (or names no page)
    Image,             // an image cannot be read or is of no known format
    CertifiedNoChanges,   // the document's certification allows no changes at all
    CertifiedNoSuchChange, // the document's certification allows changes, but not this one
    EngineMissing,         // the library's PDF engine (a module beside it) cannot be loaded
};

class PdfError : public Error {
public:
    PdfError(PdfErrorKind kind, const std::string& what);
    PdfErrorKind kind() const noexcept { return kind_; }

private:
    PdfErrorKind kind_;
};

// For a catch (...) block: the exception being handled as a PdfError when
// it is one that qpdf raises for what a document holds (QPDFExc, and the
// logic and range errors of objects that are not what the document
// promised): Damaged. Any other exception is rethrown to the caller.
PdfError currentQpdfFailure();

namespace detail {
// currentQpdfFailure but for qpdf's own exceptions (QPDFExc), which only the
// engine knows (Engine.h): a PdfError as it is, the logic and range errors
// of objects as Damaged; anything else is rethrown.
PdfError objectFailure();
} // namespace detail

} // namespace peltoapi::pdf
