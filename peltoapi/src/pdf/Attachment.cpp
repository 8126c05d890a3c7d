#include "Attachment.h"

#include "Certification.h"
#include "FileIo.h"
#include "PdfError.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace peltoapi::pdf {

namespace {

// A regular file, copied from the descriptor opened for it. The size is the
// one fstat gave when the file was opened; a file that has another size or
// was written to by the time it is copied (or while it is) is refused, so
// that the stream's /Length and /Size are those of the bytes embedded.
class FileSource final : public StreamSource {
public:
    explicit FileSource(const std::filesystem::path& file) : name_(file.string())
    {
        struct stat st {};
        std::string why;
        fd_ = zv::platform::openRegularFile(file, &why, &st);
        if (!fd_.valid()) throw PdfError(PdfErrorKind::InputOpen, why);
        if (static_cast<std::uint64_t>(st.st_size) > kMaxAttachmentSize) {
            throw PdfError(PdfErrorKind::InvalidArgument, name_ + ": too large to attach");
        }
        size_ = static_cast<std::uint64_t>(st.st_size);
        modified_ = st.st_mtim;
    }

    std::uint64_t size() const override { return size_; }

    void copyTo(const ByteSink& sink) const override
    {
        std::vector<unsigned char> buffer(kChunk);
        std::uint64_t done = 0;
        while (done < size_) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size_ - done));
            const std::size_t got = detail::readAt(fd_.get(), done, std::span(buffer.data(), want));
            if (got < want) changed();
            sink(std::span<const unsigned char>(buffer.data(), got));
            done += got;
        }
        unsigned char beyond = 0;
        if (detail::readAt(fd_.get(), size_, std::span(&beyond, 1)) != 0) changed();
        struct stat st {};
        if (::fstat(fd_.get(), &st) != 0) {
            throw PdfError(PdfErrorKind::InputOpen, name_ + ": " + detail::errnoText(errno));
        }
        if (static_cast<std::uint64_t>(st.st_size) != size_ || st.st_mtim.tv_sec != modified_.tv_sec ||
            st.st_mtim.tv_nsec != modified_.tv_nsec) {
            changed();
        }
    }

private:
    // Large enough that a copy takes few system calls, small enough to be
    // nothing beside the document.
    static constexpr std::size_t kChunk = 1024 * 1024;

    [[noreturn]] void changed() const
    {
        throw PdfError(PdfErrorKind::InputOpen, name_ + ": changed while it was being attached");
    }

    std::string name_;
    detail::UniqueFd fd_;
    std::uint64_t size_ = 0;
    struct timespec modified_ {};
};

// Name trees of real documents are a few levels deep; a deeper one is
// damage (or made to exhaust the stack of whoever walks it).
constexpr int kMaxNameTreeDepth = 64;

// The indirect nodes of the name tree below `root`, each once; throws
// PdfError (Damaged) for a tree deeper than kMaxNameTreeDepth. Iterative,
// so that the check itself cannot be made to overflow the stack.
std::vector<QPDFObjectHandle> treeNodes(QPDFObjectHandle root)
{
    std::vector<QPDFObjectHandle> nodes;
    std::set<QPDFObjGen> seen;
    std::vector<std::pair<QPDFObjectHandle, int>> pending{{root, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > kMaxNameTreeDepth) {
            throw PdfError(PdfErrorKind::Damaged, "the embedded-files name tree is deeper than " +
                                                      std::to_string(kMaxNameTreeDepth) + " levels");
        }
        if (node.isIndirect()) {
            if (!seen.insert(node.getObjGen()).second) continue;
            nodes.push_back(node);
        }
        if (!node.isDictionary()) continue;
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray()) continue;
        for (QPDFObjectHandle kid : kids.aitems()) pending.emplace_back(kid, depth + 1);
    }
    return nodes;
}

std::string uniqueName(QPDFNameTreeObjectHelper& tree, const std::string& name)
{
    if (!tree.hasName(name)) return name;
    for (int n = 2;; ++n) {
        const std::string candidate = name + " (" + std::to_string(n) + ")";
        if (!tree.hasName(candidate)) return candidate;
    }
}

} // namespace

std::string addAttachment(IncrementalUpdate& update, const std::filesystem::path& file)
{
    // An embedded file of an encrypted document may take a crypt filter of
    // its own (/EFF) and needs the permission to change the document; this
    // writer embeds into documents without encryption only.
    if (update.encryption() != nullptr) {
        throw PdfError(PdfErrorKind::ChangesForbidden, "files are not embedded into encrypted documents");
    }
    QPDF& qpdf = update.document().qpdf();
    requireCertificationAllows(qpdf, DocumentChange::Attachment);
    auto source = std::make_unique<FileSource>(file);
    const std::uint64_t size = source->size();
    const std::string baseName = file.filename().string();

    QPDFObjectHandle root = qpdf.getRoot();
    QPDFObjectHandle names = root.getKey("/Names");
    if (!names.isDictionary()) {
        names = QPDFObjectHandle::newDictionary();
        root.replaceKey("/Names", names);
        update.markChanged(root);
    } else if (names.isIndirect()) {
        update.markChanged(names);
    } else {
        update.markChanged(root);
    }
    QPDFObjectHandle tree = names.getKey("/EmbeddedFiles");
    if (!tree.isDictionary()) {
        tree = QPDFObjectHandle::parse("<< /Names [] >>");
        names.replaceKey("/EmbeddedFiles", tree);
    }

    // The stream's dictionary; its data is copied from the file when the
    // update is written.
    QPDFObjectHandle stream = update.addStreamFrom(std::move(source));
    stream.replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
    auto params = QPDFObjectHandle::newDictionary();
    params.replaceKey("/Size", QPDFObjectHandle::newInteger(static_cast<long long>(size)));
    params.replaceKey("/ModDate", QPDFObjectHandle::newString(QUtil::qpdf_time_to_pdf_time(QUtil::get_current_qpdf_time())));
    stream.replaceKey("/Params", params);

    treeNodes(tree); // refuses a tree too deep for qpdf's walks before they start
    QPDFNameTreeObjectHelper helper(tree, qpdf);
    const std::string name = uniqueName(helper, baseName);
    auto ef = QPDFObjectHandle::newDictionary();
    ef.replaceKey("/F", stream);
    ef.replaceKey("/UF", stream);
    auto fileSpec = QPDFObjectHandle::newDictionary();
    fileSpec.replaceKey("/Type", QPDFObjectHandle::newName("/Filespec"));
    fileSpec.replaceKey("/F", QPDFObjectHandle::newUnicodeString(name));
    fileSpec.replaceKey("/UF", QPDFObjectHandle::newUnicodeString(name));
    fileSpec.replaceKey("/EF", ef);
    fileSpec.replaceKey("/AFRelationship", QPDFObjectHandle::newName("/Unspecified"));
    fileSpec = update.add(fileSpec);

    helper.insert(name, fileSpec);
    // An insertion may touch any node on the way to its leaf (and split
    // one); an unchanged node written again is harmless.
    for (QPDFObjectHandle node : treeNodes(tree)) update.markChanged(node);
    return name;
}

std::string attachFile(PdfDocument& document, const std::filesystem::path& file, const std::filesystem::path& target)
{
    IncrementalUpdate update(document);
    std::string name = addAttachment(update, file);
    update.write(target);
    return name;
}

} // namespace peltoapi::pdf
