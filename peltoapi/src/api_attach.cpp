// Embedding a file into a PDF.

#include "EntryPoint.h"

#include "pdf/Attachment.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfError.h"

#include <filesystem>

extern "C" {

// The PDF is replaced atomically once the update is complete; on failure it
// stays as it was.
int AttachFileToPDF(const char* pdf, const char* file, void*)
{
    const int rc = guarded("AttachFileToPDF", [&] {
        // The result is dropped on purpose of going on: unlike in the signing calls, missing
        // settings do not end this one.
        callSettings("AttachFileToPDF", false);
        if (pdf == nullptr || file == nullptr) return PELTO_E_INVALID_ARGUMENT;
        namespace pp = peltoapi::pdf;
        try {
            const std::filesystem::path target(pdf);
            pp::PdfDocument::Options options;
            // A bare name such as "a.pdf" has an empty parent path, which becomes ".";
            // "/tmp/a.pdf" gives "/tmp".
            options.rewriteFolder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
            auto document = pp::PdfDocument::open(target, options);
            if (document->isInputFile(file)) return PELTO_E_SAME_FILE;
            const std::string name = pp::attachFile(*document, file, target);
            trace(peltoapi::detail::kTraceInfo, "AttachFileToPDF", "attached as " + name);
            return PELTO_OK;
        } catch (...) {
            // Takes no argument, so it has to be called inside the handler, while the exception is
            // still the current one. The failure becomes a plain code here and guarded sees an
            // ordinary return.
            const pp::PdfError e = pp::currentQpdfFailure();
            trace(kTraceError, "AttachFileToPDF", e.what());
            return e.code();
        }
    });
    traceResult("AttachFileToPDF", pdf != nullptr ? pdf : "(null)", rc);
    return rc;
}

} // extern "C"
