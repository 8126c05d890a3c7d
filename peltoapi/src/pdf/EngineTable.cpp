// The engine module's side of Engine.h: the table of the component's own
// functions, which the library calls through.

#include "Engine.h"

namespace peltoapi::pdf::detail {

namespace {

// Designated initialisers have to follow the order in which Engine declares its members, so a new
// entry goes to the same place in both. The value of build is taken when the table is initialised,
// while the lambdas run only when called. None of them captures anything: what an entry does
// depends on its arguments and on the function it forwards to, and objects such as the document
// stay with the caller.
const Engine kEngine{
    .build = engineBuild(),
    .open = [](const std::filesystem::path& path, const PdfDocument::Options& options) {
        return PdfDocument::open(path, options);
    },
    .size = [](const PdfDocument& document) noexcept { return document.size(); },
    .lastRevisionEnd = [](const PdfDocument& document) noexcept { return document.lastRevisionEnd(); },
    .rewritten = [](const PdfDocument& document) noexcept { return document.rewritten(); },
    .revision = [](const PdfDocument& document, std::uint64_t length) { return document.revision(length); },
    .isInputFile = [](const PdfDocument& document, const std::filesystem::path& path) {
        return document.isInputFile(path);
    },
    .readBase = [](const PdfDocument& document, std::uint64_t offset, std::uint64_t length, const ByteSink& sink) {
        document.readBase(offset, length, sink);
    },
    .readSignatures = [](PdfDocument& document) { return pdf::readSignatures(document); },
    .documentSignaturesOfPath = [](const std::filesystem::path& path) { return documentSignatures(path); },
    .documentSignaturesOfDocument = [](PdfDocument& document) { return documentSignatures(document); },
    .findForbiddenChange = [](PdfDocument& revision, PdfDocument& current, std::optional<int> certification) {
        return pdf::findForbiddenChange(revision, current, certification);
    },
    .prepare = [](PdfDocument& document, const SignatureRequest& request) {
        // The signing entries work on each other's results: this one yields the PreparedSignature
        // that feedSignedBytes and writeOutput read, and complete later puts the signature value
        // into a SignedOutput.
        return PreparedSignature::prepare(document, request);
    },
    .feedSignedBytes = [](const PreparedSignature& prepared, const ByteSink& sink) { prepared.feedSignedBytes(sink); },
    .writeOutput = [](const PreparedSignature& prepared, const std::filesystem::path& output, const ByteSink& sink) {
        return prepared.writeOutput(output, sink);
    },
    .complete = [](SignedOutput& output, std::span<const unsigned char> value) { output.complete(value); },
    .placeVisibleSignature = [](PdfDocument& document, SignatureRequest& request, const VisibleLook& look) {
        pdf::placeVisibleSignature(document, request, look);
    },
    .attachFile = [](PdfDocument& document, const std::filesystem::path& file, const std::filesystem::path& target) {
        return pdf::attachFile(document, file, target);
    },
    .addFormFields = [](const std::filesystem::path& file, const FieldBox& box, const std::vector<NewField>& fields) {
        pdf::addFormFields(file, box, fields);
    },
    .writeImageDocument = [](const std::vector<ImagePage>& pages, const ImageData& data, const DocumentSink& sink) {
        pdf::writeImageDocument(pages, data, sink);
    },
    .currentQpdfFailure = [] { return pdf::currentQpdfFailure(); },
};

} // namespace

} // namespace peltoapi::pdf::detail

// C linkage keeps the symbol's name unmangled, so it can be looked up by this exact string, and
// default visibility exports it even when the module is built with hidden symbols. Renaming it
// breaks such a lookup without a compile error.
extern "C" __attribute__((visibility("default"))) const peltoapi::pdf::detail::Engine* peltoapi_pdf_engine()
{
    // The table has static storage: the caller must not free it, and the pointer is valid only
    // while this module stays loaded.
    return &peltoapi::pdf::detail::kEngine;
}
