// The library's side of Engine.h: the PDF component's functions that need
// qpdf, each forwarded to the engine module, which is loaded from the
// library's own folder when the first of them is called and stays for the
// life of the process.

#include "Engine.h"
#include "PlainDocument.h"

#include <zvplatform/dynlib.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace peltoapi::pdf {

namespace {

// Null until a table has passed the build check in engine(), and not changed after that. The
// release store there pairs with the acquire loads, so a thread that sees the pointer also sees
// the finished table.
std::atomic<const detail::Engine*> loaded{nullptr};

// Once the module is loaded this costs a single atomic load; the mutex matters only until then. A
// failure throws EngineMissing and leaves `loaded` null, so the next call tries again.
const detail::Engine& engine()
{
    if (const detail::Engine* known = loaded.load(std::memory_order_acquire)) return *known;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // Another thread may have finished loading while this one waited for the mutex.
    if (const detail::Engine* known = loaded.load(std::memory_order_acquire)) return *known;
    // Never closed: documents, outputs and the deleters in them point into it.
    static auto* const library = new zv::platform::DynamicLibrary;
    // The address of a function in this library tells which module's folder is meant; the running
    // program may lie elsewhere.
    const std::filesystem::path folder = zv::platform::moduleDirectory(reinterpret_cast<const void*>(&engine));
    if (folder.empty()) {
        throw PdfError(PdfErrorKind::EngineMissing, "the folder of the library cannot be told, so neither can the "
                                                    "PDF engine's (" + std::string(detail::kEngineFile) + ")");
    }
    // An earlier call may have opened the module and then failed on its symbol or stamp. It is
    // still open in that case, so the retry goes straight to the symbol.
    if (!library->isOpen()) {
        const std::string failure = zv::platform::openLibrary(*library, "the PDF engine", folder / detail::kEngineFile);
        if (!failure.empty()) throw PdfError(PdfErrorKind::EngineMissing, failure);
    }
    using Entry = const detail::Engine* (*)();
    const auto entry = reinterpret_cast<Entry>(library->symbol(detail::kEngineSymbol));
    const detail::Engine* const table = entry != nullptr ? entry() : nullptr;
    // `build` is the one member read before the stamps agree, since a table from another build may
    // be laid out differently behind it. The text is compared, not the pointer, because each
    // module has its own copy of the string.
    if (table == nullptr || table->build == nullptr || std::strcmp(table->build, detail::engineBuild()) != 0) {
        throw PdfError(PdfErrorKind::EngineMissing,
                       "the PDF engine at " + library->path().string() + " is not the one of this library's build");
    }
    loaded.store(table, std::memory_order_release);
    return *table;
}

} // namespace

std::unique_ptr<PdfDocument> PdfDocument::open(const std::filesystem::path& path, const Options& options)
{
    return engine().open(path, options);
}

// The table has a single open entry, so the default options are filled in on this side.
std::unique_ptr<PdfDocument> PdfDocument::open(const std::filesystem::path& path)
{
    return engine().open(path, Options{});
}

// A document exists only once the engine is loaded.
std::uint64_t PdfDocument::size() const noexcept { return loaded.load()->size(*this); }
// These accessors are noexcept, whereas engine() can throw, so they read the pointer directly and
// rely on it being set.
std::uint64_t PdfDocument::lastRevisionEnd() const noexcept { return loaded.load()->lastRevisionEnd(*this); }
bool PdfDocument::rewritten() const noexcept { return loaded.load()->rewritten(*this); }

std::unique_ptr<PdfDocument> PdfDocument::revision(std::uint64_t length) const
{
    return engine().revision(*this, length);
}

bool PdfDocument::isInputFile(const std::filesystem::path& path) const { return engine().isInputFile(*this, path); }

void PdfDocument::readBase(std::uint64_t offset, std::uint64_t length, const ByteSink& sink) const
{
    engine().readBase(*this, offset, length, sink);
}

std::vector<SignatureInfo> readSignatures(PdfDocument& document) { return engine().readSignatures(document); }

// A null result from the plain reader is no error; it sends the path on to the engine, which may
// have to be loaded first and can then throw EngineMissing.
std::shared_ptr<const DocumentSignatures> documentSignatures(const std::filesystem::path& path)
{
    // A plain document's signatures need no engine.
    if (auto plain = plainDocumentSignatures(path)) return plain;
    return engine().documentSignaturesOfPath(path);
}

// Takes a document that is already open, so the plain reader is not tried. The table gives the two
// overloads separate entries because its members cannot share a name.
std::shared_ptr<const DocumentSignatures> documentSignatures(PdfDocument& document)
{
    return engine().documentSignaturesOfDocument(document);
}

std::optional<std::string> findForbiddenChange(PdfDocument& revision, PdfDocument& current,
                                               std::optional<int> certification)
{
    return engine().findForbiddenChange(revision, current, certification);
}

std::unique_ptr<PreparedSignature> PreparedSignature::prepare(PdfDocument& document, const SignatureRequest& request)
{
    return engine().prepare(document, request);
}

void PreparedSignature::feedSignedBytes(const ByteSink& sink) const { engine().feedSignedBytes(*this, sink); }

std::unique_ptr<SignedOutput> PreparedSignature::writeOutput(const std::filesystem::path& output,
                                                             const ByteSink& sink) const
{
    return engine().writeOutput(*this, output, sink);
}

void SignedOutput::complete(std::span<const unsigned char> value) { engine().complete(*this, value); }

void placeVisibleSignature(PdfDocument& document, SignatureRequest& request, const VisibleLook& look)
{
    engine().placeVisibleSignature(document, request, look);
}

std::string attachFile(PdfDocument& document, const std::filesystem::path& file, const std::filesystem::path& target)
{
    return engine().attachFile(document, file, target);
}

// Works from a path and needs no open document, so this can be the call that first loads the
// engine.
void addFormFields(const std::filesystem::path& file, const FieldBox& box, const std::vector<NewField>& fields)
{
    engine().addFormFields(file, box, fields);
}

void writeImageDocument(const std::vector<ImagePage>& pages, const ImageData& data, const DocumentSink& sink)
{
    engine().writeImageDocument(pages, data, sink);
}

// Meant for a catch block, where the exception being handled is still current. It reads `loaded`
// instead of calling engine(), so that sorting out one failure neither loads the module nor throws
// EngineMissing over it.
PdfError currentQpdfFailure()
{
    // Before the engine is loaded no exception can be qpdf's.
    if (const detail::Engine* known = loaded.load(std::memory_order_acquire)) return known->currentQpdfFailure();
    return detail::objectFailure();
}

} // namespace peltoapi::pdf
