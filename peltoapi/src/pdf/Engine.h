#pragma once
// The PDF engine: the part of the PDF component that reads and writes
// documents with qpdf, built as a module of its own (libPeltoPdf.so, beside
// the library) and loaded on first use.
//
// qpdf, and the TLS and PKCS#11 libraries it links, are most of what
// loading the library costs a process; a verification of a plain signed PDF
// reads its signatures without them (QuickSignatures.h) and a CMS or TIFF
// call has no use for them. The library holds forwarding definitions of
// the functions below (EngineForward.cpp), which load the module from the
// library's own folder when first called and call through this table; the
// module holds the component itself and fills the table (EngineTable.cpp).
// Both sides are built from the same sources by the same build, so the
// table's types are the same on both: a module of another build is refused
// by the version stamp. Exceptions pass through as they are (PdfError is
// matched by its name on either side).

#include "Attachment.h"
#include "FormFields.h"
#include "ImageDocument.h"
#include "PdfDocument.h"
#include "PdfError.h"
#include "PdfSignature.h"
#include "RevisionCompare.h"
#include "SignatureReader.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace peltoapi::pdf::detail {

struct Engine {
    // The build's stamp: the engine of another build is not used.
    const char* build;

    std::unique_ptr<PdfDocument> (*open)(const std::filesystem::path& path, const PdfDocument::Options& options);
    std::uint64_t (*size)(const PdfDocument& document) noexcept;
    std::uint64_t (*lastRevisionEnd)(const PdfDocument& document) noexcept;
    bool (*rewritten)(const PdfDocument& document) noexcept;
    std::unique_ptr<PdfDocument> (*revision)(const PdfDocument& document, std::uint64_t length);
    bool (*isInputFile)(const PdfDocument& document, const std::filesystem::path& path);
    void (*readBase)(const PdfDocument& document, std::uint64_t offset, std::uint64_t length, const ByteSink& sink);

    std::vector<SignatureInfo> (*readSignatures)(PdfDocument& document);
    std::shared_ptr<const DocumentSignatures> (*documentSignaturesOfPath)(const std::filesystem::path& path);
    std::shared_ptr<const DocumentSignatures> (*documentSignaturesOfDocument)(PdfDocument& document);
    std::optional<std::string> (*findForbiddenChange)(PdfDocument& revision, PdfDocument& current,
                                                      std::optional<int> certification);

    std::unique_ptr<PreparedSignature> (*prepare)(PdfDocument& document, const SignatureRequest& request);
    void (*feedSignedBytes)(const PreparedSignature& prepared, const ByteSink& sink);
    std::unique_ptr<SignedOutput> (*writeOutput)(const PreparedSignature& prepared,
                                                 const std::filesystem::path& output, const ByteSink& sink);
    void (*complete)(SignedOutput& output, std::span<const unsigned char> value);
    void (*placeVisibleSignature)(PdfDocument& document, SignatureRequest& request, const VisibleLook& look);

    std::string (*attachFile)(PdfDocument& document, const std::filesystem::path& file,
                              const std::filesystem::path& target);
    void (*addFormFields)(const std::filesystem::path& file, const FieldBox& box, const std::vector<NewField>& fields);
    void (*writeImageDocument)(const std::vector<ImagePage>& pages, const ImageData& data, const DocumentSink& sink);

    // Called in a catch block: the engine's currentQpdfFailure, which knows
    // qpdf's own exceptions.
    PdfError (*currentQpdfFailure)();
};

// The name of the module's one exported function, peltoapi_pdf_engine.
inline constexpr const char* kEngineSymbol = "peltoapi_pdf_engine";
// The module's file, beside the library.
inline constexpr const char* kEngineFile = "libPeltoPdf.so";

// This build's stamp.
const char* engineBuild() noexcept;

} // namespace peltoapi::pdf::detail

extern "C" __attribute__((visibility("default"))) const peltoapi::pdf::detail::Engine* peltoapi_pdf_engine();
