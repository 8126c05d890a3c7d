#include "PdfError.h"

#include "peltoapi.h"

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
    }
    return PELTO_E_INTERNAL;
}

} // namespace peltoapi::pdf
