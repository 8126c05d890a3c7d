#include "PlainDocument.h"

#include "PdfError.h"

#include <zvplatform/files.h>

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <string_view>

namespace peltoapi::pdf {

void PlainDocument::readBase(std::uint64_t offset, std::uint64_t length, const ByteSink& sink) const
{
    detail::readRange(fd->get(), read.size, offset, length, sink);
}

namespace {

// What the reader made of the last document of at most
// kRememberedDocumentSize bytes, with those bytes: callers ask for a
// document's signatures field by field, one call each, and a file that
// holds the same bytes is answered from it.
class RememberedRead {
public:
    // Nothing when `bytes` are not the remembered ones; else what the reader
    // made of them (nullopt: not taken).
    std::optional<std::optional<QuickRead>> find(std::string_view bytes)
    {
        std::lock_guard lock(mutex_);
        if (!known_ || bytes != bytes_) return std::nullopt;
        return read_;
    }
    void keep(std::string bytes, const std::optional<QuickRead>& read)
    {
        std::lock_guard lock(mutex_);
        bytes_ = std::move(bytes);
        read_ = read;
        known_ = true;
    }

private:
    std::mutex mutex_;
    bool known_ = false;
    std::string bytes_;
    std::optional<QuickRead> read_;
};

RememberedRead& remembered()
{
    static auto* const instance = new RememberedRead;
    return *instance;
}

std::optional<QuickRead> readRemembering(const detail::UniqueFd& fd, std::uint64_t size)
{
    if (size > kRememberedDocumentSize) return readSignaturesQuickly(fd, size);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    try {
        const std::size_t got =
            detail::readAt(fd.get(), 0, std::span(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()));
        // A file that changes while it is read is left to the qpdf way.
        if (got != bytes.size()) return std::nullopt;
    } catch (const PdfError&) {
        return std::nullopt;
    }
    if (auto known = remembered().find(bytes)) return *known;
    std::optional<QuickRead> read = readSignaturesQuickly(fd, size);
    remembered().keep(std::move(bytes), read);
    return read;
}

} // namespace

std::optional<PlainDocument> openPlain(const std::filesystem::path& path)
{
    struct stat st {};
    auto fd = std::make_shared<detail::UniqueFd>(zv::platform::openRegularFile(path, nullptr, &st));
    if (!fd->valid()) return std::nullopt;
    std::optional<QuickRead> read = readRemembering(*fd, static_cast<std::uint64_t>(st.st_size));
    if (!read) return std::nullopt;
    return PlainDocument{std::move(fd), std::move(*read)};
}

std::shared_ptr<const DocumentSignatures> plainDocumentSignatures(const std::filesystem::path& path)
{
    std::optional<PlainDocument> plain = openPlain(path);
    if (!plain) return nullptr;
    auto signatures = std::make_shared<DocumentSignatures>();
    signatures->size = plain->read.size;
    signatures->signatures = std::move(plain->read.signatures);
    return signatures;
}

} // namespace peltoapi::pdf
