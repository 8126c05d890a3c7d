// The failures of qpdf as the component's. The libraries forward this to the
// engine module (EngineForward.cpp).

#include "PdfError.h"

#include <qpdf/QPDFExc.hh>

namespace peltoapi::pdf {

PdfError currentQpdfFailure()
{
    try {
        throw;
    } catch (const QPDFExc& e) {
        return PdfError(PdfErrorKind::Damaged, e.what());
    } catch (...) {
        return detail::objectFailure();
    }
}

} // namespace peltoapi::pdf
