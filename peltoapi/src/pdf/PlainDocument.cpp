#include "PlainDocument.h"

#include "PdfError.h"

#include <zvplatform/files.h>

#include <sys/stat.h>

namespace peltoapi::pdf {

void PlainDocument::readBase(std::uint64_t offset, std::uint64_t length, const ByteSink& sink) const
{
    detail::readRange(fd->get(), read.size, offset, length, sink);
}

std::optional<PlainDocument> openPlain(const std::filesystem::path& path)
{
    struct stat st {};
    auto fd = std::make_shared<detail::UniqueFd>(zv::platform::openRegularFile(path, nullptr, &st));
    if (!fd->valid()) return std::nullopt;
    std::optional<QuickRead> read = readSignaturesQuickly(*fd, static_cast<std::uint64_t>(st.st_size));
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
