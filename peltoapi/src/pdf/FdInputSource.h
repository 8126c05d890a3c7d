#pragma once
// Private to the PDF component: qpdf's view of the first `limit` bytes of a
// descriptor. The descriptor is shared with the document, which copies the
// same bytes into outputs.

#include "FileIo.h"
#include "PdfError.h"

#include <qpdf/InputSource.hh>

#include <memory>
#include <stdexcept>
#include <vector>

namespace peltoapi::pdf::detail {

// Thrown through qpdf when the file cannot be read, so that a read failure
// is not taken for a damaged document: an InputOpen failure wherever it
// surfaces.
class ReadFailure : public PdfError {
public:
    explicit ReadFailure(const std::string& what) : PdfError(PdfErrorKind::InputOpen, what) {}
};

class QPDF_DLL_CLASS FdInputSource final : public InputSource {
public:
    FdInputSource(std::shared_ptr<const UniqueFd> fd, std::uint64_t limit, std::string name);

    qpdf_offset_t findAndSkipNextEOL() override;
    std::string const& getName() const override { return name_; }
    qpdf_offset_t tell() override { return position_; }
    void seek(qpdf_offset_t offset, int whence) override;
    void rewind() override { position_ = 0; }
    size_t read(char* out, size_t length) override;
    void unreadCh(char) override
    {
        if (position_ > 0) --position_;
    }

private:
    std::shared_ptr<const UniqueFd> fd_;
    qpdf_offset_t limit_;
    std::string name_;
    qpdf_offset_t position_ = 0;
    // A window of the file: qpdf's tokenizer reads in small chunks.
    std::vector<char> cache_;
    qpdf_offset_t cacheStart_ = 0;
    std::size_t cacheSize_ = 0;
};

} // namespace peltoapi::pdf::detail
