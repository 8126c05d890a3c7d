#include "Attachment.h"

#include "PdfError.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QUtil.hh>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace peltoapi::pdf {

namespace {

std::string readRegularFile(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw PdfError(PdfErrorKind::InputOpen, file.string() + ": " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        throw PdfError(PdfErrorKind::InputOpen, file.string() + ": not a regular file");
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxAttachmentSize) {
        throw PdfError(PdfErrorKind::InvalidArgument, file.string() + ": too large to attach");
    }
    std::string data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw PdfError(PdfErrorKind::InputOpen, file.string() + ": " + std::strerror(errno));
        if (got == 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
        if (data.size() > kMaxAttachmentSize) {
            throw PdfError(PdfErrorKind::InvalidArgument, file.string() + ": too large to attach");
        }
    }
    return data;
}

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
    QPDF& qpdf = update.document().qpdf();
    std::string data = readRegularFile(file);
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

    const std::size_t size = data.size();
    QPDFObjectHandle stream = update.addStream(data);
    auto streamDict = stream.getDict();
    streamDict.replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
    auto params = QPDFObjectHandle::newDictionary();
    params.replaceKey("/Size", QPDFObjectHandle::newInteger(static_cast<long long>(size)));
    params.replaceKey("/ModDate", QPDFObjectHandle::newString(QUtil::qpdf_time_to_pdf_time(QUtil::get_current_qpdf_time())));
    streamDict.replaceKey("/Params", params);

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

} // namespace peltoapi::pdf
