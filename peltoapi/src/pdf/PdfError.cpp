#include "PdfError.h"

#include "peltoapi.h"

#include <qpdf/QPDFExc.hh>

namespace peltoapi::pdf {

int statusCode(PdfErrorKind kind) noexcept
{
    switch (kind) {
    case PdfErrorKind::InputOpen: return PELTO_E_INPUT_OPEN;
    case PdfErrorKind::NotPdf: return PELTO_E_FORMAT;
    case PdfErrorKind::Encrypted: return PELTO_E_ENCRYPTED;
    case PdfErrorKind::Damaged: return PELTO_E_DAMAGED;
    case PdfErrorKind::DamagedSigned: return PELTO_E_DAMAGED_SIGNED;
    case PdfErrorKind::SameFile: return PELTO_E_SAME_FILE;
    case PdfErrorKind::OutputWrite: return PELTO_E_OUTPUT_WRITE;
    case PdfErrorKind::SignatureTooLarge: return PELTO_E_SIGNATURE_SPACE;
    case PdfErrorKind::PageRange: return PELTO_E_INDEX_RANGE;
    case PdfErrorKind::InvalidArgument: return PELTO_E_INVALID_ARGUMENT;
    case PdfErrorKind::ObjectLimit: return PELTO_E_OBJECT_LIMIT;
    case PdfErrorKind::TooLarge: return PELTO_E_TOO_LARGE;
    }
    return PELTO_E_INTERNAL;
}

PdfError currentQpdfFailure()
{
    try {
        throw;
    } catch (const PdfError& e) {
        return e;
    } catch (const QPDFExc& e) {
        return PdfError(PdfErrorKind::Damaged, e.what());
    } catch (const std::logic_error& e) {
        return PdfError(PdfErrorKind::Damaged, std::string("the document holds an object of another kind: ") + e.what());
    } catch (const std::range_error& e) {
        return PdfError(PdfErrorKind::Damaged, std::string("the document holds a value out of range: ") + e.what());
    }
}

} // namespace peltoapi::pdf
