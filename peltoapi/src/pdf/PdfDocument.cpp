/*
 * Opens a PDF file, decides which of its bytes form an intact document, and answers questions
 * about its pages and cross-reference data. Opening looks at the raw header and tail first, then
 * either takes the quick way for one page or has qpdf parse everything; a document that fails the
 * checks is tried again up to its last %%EOF and, where a folder is given, rewritten into a
 * scratch file. The outcome is kept in one Impl, which the public methods read. An earlier
 * revision is a second document on the same descriptor with a shorter length. After a quick
 * opening, the page methods answer from the few values that were found then.
 */
#include "PdfDocument.h"

#include "FdInputSource.h"
#include "Fields.h"
#include "FileIo.h"
#include "PdfError.h"
#include "QuickOpen.h"

#include <zvplatform/files.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace peltoapi::pdf {

using detail::FdInputSource;
using detail::FileIdentity;
using detail::ReadFailure;
using detail::UniqueFd;

struct PdfDocument::Impl {
    std::string name; // the path as given, for messages
    // Shared with the documents revision() makes; a rewrite puts the scratch file's descriptor
    // here instead.
    std::shared_ptr<UniqueFd> fd;
    // How many bytes of the descriptor count as the base: the whole file, the length asked of
    // revision(), or the size of the rewrite.
    std::uint64_t size = 0;
    // Identity of the file that was opened. A rewrite leaves it alone, so isInputFile still
    // answers for the user's own file.
    FileIdentity input;
    bool rewritten = false;
    bool claimed = false;
    XRefKind kind = XRefKind::Table;
    std::uint64_t lastXRef = 0;
    // End of the last revision: `size` unless bytes follow its %%EOF.
    std::uint64_t revisionEnd = 0;
    std::unique_ptr<QPDF> qpdf;
    // Set when opened the quick way: the one page it answers for.
    std::optional<int> quickIndex;
    // This and the two fields below mean something only while quickIndex is set.
    QPDFObjGen quickPage;
    int quickCount = 0;
    long long quickFirstUnlisted = 0;
};

namespace {

std::string_view asText(const std::vector<unsigned char>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The result is cut to the number of bytes read, so it can be shorter than `length`; callers go by
// its size.
std::vector<unsigned char> readSpan(int fd, std::uint64_t offset, std::size_t length)
{
    std::vector<unsigned char> bytes(length);
    bytes.resize(detail::readAt(fd, offset, bytes));
    return bytes;
}

bool isPdfSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// What the raw bytes say about the structure, before qpdf reads them.
struct Layout {
    bool headerAtStart = false;
    // Set only when the number after the last "startxref" lies inside the document.
    std::optional<std::uint64_t> lastXRef;
    // Set only when a table or the start of an object was recognised at lastXRef, so a kind
    // implies an offset.
    std::optional<XRefKind> kind;
};

// Throws only when the first 1024 bytes hold no "%PDF-". Other flaws leave fields unset for
// isIntact to judge.
Layout inspectLayout(int fd, std::uint64_t size, const std::string& name)
{
    Layout layout;
    const std::vector<unsigned char> head = readSpan(fd, 0, static_cast<std::size_t>(std::min<std::uint64_t>(size, 1024)));
    const std::size_t header = asText(head).find("%PDF-");
    if (header == std::string_view::npos) {
        throw PdfError(PdfErrorKind::NotPdf, name + " is not a PDF document");
    }
    layout.headerAtStart = header == 0;

    const std::uint64_t tailSize = std::min<std::uint64_t>(size, 2048);
    const std::vector<unsigned char> tail = readSpan(fd, size - tailSize, static_cast<std::size_t>(tailSize));
    const std::string_view text = asText(tail);
    // Searched from the back, because each appended revision brings its own "startxref" and the
    // last one counts.
    const std::size_t keyword = text.rfind("startxref");
    if (keyword == std::string_view::npos) return layout;
    std::size_t i = keyword + 9;
    while (i < text.size() && isPdfSpace(text[i])) ++i;
    std::uint64_t offset = 0;
    std::size_t digits = 0;
    // Nineteen digits fit in 64 unsigned bits whatever they are; twenty might not.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 19; ++i, ++digits) {
        offset = offset * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (digits == 0 || offset >= size) return layout;
    layout.lastXRef = offset;

    const std::vector<unsigned char> at = readSpan(fd, offset, 64);
    const std::string_view section = asText(at);
    std::size_t j = 0;
    while (j < section.size() && isPdfSpace(section[j])) ++j;
    if (section.substr(j, 4) == "xref") {
        layout.kind = XRefKind::Table;
        return layout;
    }
    // "N G obj": an object, which qpdf then checks to be a cross-reference stream.
    int numbers = 0;
    // Each round passes one number and the space after it: for "12 0 obj" the first leaves `j` at
    // the 0 and the second at "obj".
    while (numbers < 2 && j < section.size() && section[j] >= '0' && section[j] <= '9') {
        while (j < section.size() && section[j] >= '0' && section[j] <= '9') ++j;
        while (j < section.size() && isPdfSpace(section[j])) ++j;
        ++numbers;
    }
    if (numbers == 2 && section.substr(j, 3) == "obj") layout.kind = XRefKind::Stream;
    return layout;
}

// Reading qpdf's warnings also empties its list, so each call reports only what has come up since
// the one before. The test rests on the wording of qpdf's message.
bool sawReconstruction(QPDF& qpdf)
{
    bool rebuilt = false;
    for (const QPDFExc& warning : qpdf.getWarnings()) {
        if (warning.getMessageDetail().find("reconstruct") != std::string::npos) rebuilt = true;
    }
    return rebuilt;
}

// Signatures of a damaged document: those its form still lists, and any
// signature value dictionary the rebuilt cross-reference data turns up.
bool holdsSignature(QPDF& qpdf)
{
    bool found = false;
    detail::walkFields(qpdf, [&](const detail::FieldVisit& visit) {
        QPDFObjectHandle field = visit.field;
        // A signature field without a value dictionary is not signed yet and does not count.
        if (visit.type == "/Sig" && field.getKey("/V").isDictionary()) found = true;
    });
    if (found) return true;
    for (QPDFObjectHandle object : qpdf.getAllObjects()) {
        if (object.isDictionary() && object.hasKey("/ByteRange") && object.hasKey("/Contents")) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<QPDF> parse(const std::shared_ptr<UniqueFd>& fd, std::uint64_t size, const std::string& name)
{
    auto qpdf = std::make_unique<QPDF>();
    // Keeps the warnings off the error stream only; qpdf still collects them, and
    // sawReconstruction depends on that.
    qpdf->setSuppressWarnings(true);
    try {
        qpdf->processInputSource(std::make_shared<FdInputSource>(fd, size, name));
    } catch (const ReadFailure& e) {
        throw PdfError(PdfErrorKind::InputOpen, e.what());
    } catch (const QPDFExc& e) {
        // A document that the empty password opens does not end up here.
        if (e.getErrorCode() == qpdf_e_password) {
            throw PdfError(PdfErrorKind::Encrypted, name + " is encrypted and opens only with a password");
        }
        throw PdfError(PdfErrorKind::Damaged, e.what());
    } catch (const std::exception& e) {
        // Must stay the last handler: the two above are more specific, and this one would take a
        // password error for damage.
        throw PdfError(PdfErrorKind::Damaged, name + ": " + e.what());
    }
    return qpdf;
}

// An unnamed file in `folder` that disappears with its last descriptor.
UniqueFd scratchFile(const std::filesystem::path& folder)
{
    std::string error;
    UniqueFd fd = zv::platform::scratchFile(folder, &error);
    if (!fd.valid()) throw PdfError(PdfErrorKind::OutputWrite, error);
    return fd;
}

// Writes the whole document anew (deterministically: the same input gives
// the same bytes) into a scratch file; returns its descriptor and size.
std::pair<std::shared_ptr<UniqueFd>, std::uint64_t> rewrite(QPDF& qpdf, const std::filesystem::path& folder)
{
    auto fd = std::make_shared<UniqueFd>(scratchFile(folder));
    // The writer is told to close the FILE it is given, which would close the descriptor under it.
    // A duplicate keeps `fd` open for reading the result.
    UniqueFd copy(::dup(fd->get()));
    FILE* file = copy.valid() ? ::fdopen(copy.get(), "wb") : nullptr;
    if (file == nullptr) {
        throw PdfError(PdfErrorKind::OutputWrite, "cannot write the rewrite: " + detail::errnoText(errno));
    }
    copy.release(); // owned by the FILE now
    try {
        QPDFWriter writer(qpdf, "rewrite", file, true);
        // An encrypted document keeps its encryption and its identifier
        // (qpdf derives no identifier for encrypted output).
        writer.setDeterministicID(!qpdf.isEncrypted());
        writer.setObjectStreamMode(qpdf_o_preserve);
        writer.write();
    } catch (const std::exception& e) {
        throw PdfError(PdfErrorKind::Damaged, std::string("the document cannot be rewritten: ") + e.what());
    }
    // Asked only after the writer has gone out of scope, so that buffered bytes have reached the
    // file and count in the size.
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) {
        throw PdfError(PdfErrorKind::OutputWrite, "cannot read the rewrite: " + detail::errnoText(errno));
    }
    return {fd, static_cast<std::uint64_t>(st.st_size)};
}

} // namespace

PdfDocument::PdfDocument(std::unique_ptr<Impl> impl)
    : impl_(impl.release(), [](Impl* made) { delete made; })
{
}

namespace {

// Call it once for each parse, since it uses up the warnings. When it is true, both lastXRef and
// kind are set, and parseImpl dereferences them without further checks.
bool isIntact(const Layout& layout, QPDF& qpdf)
{
    return !sawReconstruction(qpdf) && layout.headerAtStart && layout.lastXRef && layout.kind;
}

// Parses the first `impl->size` bytes of `impl->fd`; a document that needs
// its cross-reference data rebuilt is rewritten into `rewriteFolder` when
// one is given, else refused. With `findLastRevision`, a document whose end
// shows no intact revision is taken to end at its last %%EOF when the bytes
// up to there are one: what follows (padding that mail gateways and uploads
// append) stays in the base but is no part of the document. Signed, such a
// document takes its update after those bytes; unsigned, it is rewritten
// as a damaged one is when `rewriteFolder` is given.
std::unique_ptr<PdfDocument::Impl> parseImpl(std::unique_ptr<PdfDocument::Impl> impl,
                                             const std::filesystem::path& rewriteFolder, bool rewriteAlways,
                                             bool findLastRevision, std::optional<int> quickPage = std::nullopt)
{
    const std::string& name = impl->name;
    if (impl->size == 0) throw PdfError(PdfErrorKind::NotPdf, name + " is empty");

    Layout layout = inspectLayout(impl->fd->get(), impl->size, name);
    // The quick way is tried only for a plain table with the header at byte 0. When quickOpen
    // returns nothing, the full parse below takes over.
    if (quickPage && !rewriteAlways && layout.headerAtStart && layout.lastXRef && layout.kind == XRefKind::Table) {
        if (auto quick = detail::quickOpen(impl->fd, impl->size, name, *layout.lastXRef, *quickPage)) {
            impl->qpdf = std::move(quick->qpdf);
            impl->quickIndex = quickPage;
            impl->quickPage = quick->page;
            impl->quickCount = quick->pageCount;
            impl->quickFirstUnlisted = quick->firstUnlisted;
            impl->kind = XRefKind::Table;
            impl->lastXRef = *layout.lastXRef;
            const auto end = detail::endOfLastEof(impl->fd->get(), impl->size, impl->lastXRef);
            impl->revisionEnd = end ? *end : impl->size;
            return impl;
        }
    }
    // Keeps the first failure while the shorter document is tried; it is thrown below if that
    // brings nothing either.
    std::optional<PdfError> failure;
    try {
        impl->qpdf = parse(impl->fd, impl->size, name);
    } catch (const PdfError& e) {
        // Only damage can be cured by leaving out trailing bytes. A password or a read error would
        // come back, so it is passed on at once.
        if (e.kind() != PdfErrorKind::Damaged || !findLastRevision) throw;
        failure = e;
    }
    bool intact = impl->qpdf && isIntact(layout, *impl->qpdf);
    impl->revisionEnd = impl->size;
    bool trailing = false;
    if (!intact && findLastRevision) {
        // Say a 10,000-byte document is followed by 3,000 bytes of padding. The first look at the
        // tail starts at 10,952 and finds no "startxref"; with the end taken as 10,000 it starts
        // at 7,952 and does.
        const std::optional<std::uint64_t> end = detail::endOfLastEof(impl->fd->get(), impl->size);
        if (end && *end < impl->size) {
            try {
                const Layout before = inspectLayout(impl->fd->get(), *end, name);
                auto qpdf = parse(impl->fd, *end, name);
                // The first parse is replaced only by an intact one; otherwise it stays, as the
                // source for a rewrite. impl->size is left alone, so the base still includes the
                // trailing bytes.
                if (isIntact(before, *qpdf)) {
                    layout = before;
                    impl->qpdf = std::move(qpdf);
                    impl->revisionEnd = *end;
                    intact = true;
                    trailing = true;
                }
            } catch (const PdfError& e) {
                // Damage in the shorter document only means that the guess did not help, and the
                // outcome of the first parse stands.
                if (e.kind() != PdfErrorKind::Damaged) throw;
            }
        }
    }
    // qpdf is null only when the first parse threw, and then `failure` is set.
    if (!impl->qpdf) throw *failure;
    // With rewriteAlways even an intact document goes on to the rewrite. One with trailing bytes
    // goes there only when unsigned, since its signature holds for the bytes as they are.
    const bool rewriteWanted = !rewriteFolder.empty() && (rewriteAlways || (trailing && !holdsSignature(*impl->qpdf)));
    if (intact && !rewriteWanted) {
        impl->kind = *layout.kind;
        impl->lastXRef = *layout.lastXRef;
        if (!trailing) {
            // A few bytes after the last %%EOF hide nothing from a reader,
            // but are no part of the revision either.
            const auto end = detail::endOfLastEof(impl->fd->get(), impl->size, impl->lastXRef);
            if (end) impl->revisionEnd = *end;
        }
        return impl;
    }
    // An intact document cannot get here without a folder, because rewriteWanted needs one.
    if (rewriteFolder.empty()) {
        throw PdfError(PdfErrorKind::Damaged, name + " has broken cross-reference data");
    }
    if (holdsSignature(*impl->qpdf)) {
        throw PdfError(PdfErrorKind::DamagedSigned,
                       name + " has broken cross-reference data and holds a signature that a rewrite would break");
    }
    // The old QPDF must live until this is done, because the writer still draws objects from it.
    // The result is then checked like any input before anything in `impl` changes.
    auto [fd, size] = rewrite(*impl->qpdf, rewriteFolder);
    const Layout again = inspectLayout(fd->get(), size, name);
    auto qpdf = parse(fd, size, name);
    if (!isIntact(again, *qpdf)) {
        throw PdfError(PdfErrorKind::Damaged, name + " cannot be repaired");
    }
    impl->fd = std::move(fd);
    impl->size = size;
    impl->revisionEnd = size;
    impl->qpdf = std::move(qpdf);
    impl->rewritten = true;
    impl->kind = *again.kind;
    impl->lastXRef = *again.lastXRef;
    return impl;
}

std::unique_ptr<PdfDocument::Impl> openImpl(const std::filesystem::path& path,
                                            const std::filesystem::path& rewriteFolder, bool rewriteAlways = false,
                                            std::optional<int> quickPage = std::nullopt)
{
    auto impl = std::make_unique<PdfDocument::Impl>();
    impl->name = path.string();
    struct stat st {};
    std::string why;
    impl->fd = std::make_shared<UniqueFd>(zv::platform::openRegularFile(path, &why, &st));
    if (!impl->fd->valid()) throw PdfError(PdfErrorKind::InputOpen, why);
    // Device and inode name the file itself, so another spelling of the path or a hard link still
    // matches.
    impl->input = FileIdentity{st.st_dev, st.st_ino};
    impl->size = static_cast<std::uint64_t>(st.st_size);
    return parseImpl(std::move(impl), rewriteFolder, rewriteAlways, true, quickPage);
}

} // namespace

std::unique_ptr<PdfDocument> PdfDocument::open(const std::filesystem::path& path, const Options& options)
{
    return std::unique_ptr<PdfDocument>(
        new PdfDocument(openImpl(path, options.rewriteFolder, options.rewriteAlways, options.quickPage)));
}

std::unique_ptr<PdfDocument> PdfDocument::open(const std::filesystem::path& path)
{
    return open(path, Options{});
}

// Offsets of earlier revisions refer to the original bytes, which a rewrite has replaced, hence
// the refusal. A length of 0 is refused by parseImpl as an empty document.
std::unique_ptr<PdfDocument> PdfDocument::revision(std::uint64_t length) const
{
    if (impl_->rewritten) {
        throw PdfError(PdfErrorKind::InvalidArgument, impl_->name + " was rewritten and has no earlier revisions");
    }
    if (length > impl_->size) {
        throw PdfError(PdfErrorKind::Damaged, impl_->name + " ends before the revision does");
    }
    auto impl = std::make_unique<Impl>();
    impl->name = impl_->name;
    impl->fd = impl_->fd;
    impl->input = impl_->input;
    impl->size = length;
    // The caller names the exact end, so no other end is looked for and nothing is repaired: any
    // damage throws.
    return std::unique_ptr<PdfDocument>(new PdfDocument(parseImpl(std::move(impl), {}, false, false)));
}

QPDF& PdfDocument::qpdf() noexcept { return *impl_->qpdf; }
std::uint64_t PdfDocument::size() const noexcept { return impl_->size; }
// Less than size() when bytes follow the last %%EOF.
std::uint64_t PdfDocument::lastRevisionEnd() const noexcept { return impl_->revisionEnd; }
bool PdfDocument::rewritten() const noexcept { return impl_->rewritten; }
XRefKind PdfDocument::xrefKind() const noexcept { return impl_->kind; }
std::uint64_t PdfDocument::lastXRefOffset() const noexcept { return impl_->lastXRef; }

bool PdfDocument::isInputFile(const std::filesystem::path& path) const
{
    FileIdentity other;
    // A path whose identity cannot be read, such as one that does not exist yet, is not the input.
    return detail::identityOf(path, other) && other == impl_->input;
}

void PdfDocument::readBase(std::uint64_t offset, std::uint64_t length, const ByteSink& sink) const
{
    detail::readRange(impl_->fd->get(), impl_->size, offset, length, sink);
}

namespace {

// The node under /Pages is at depth 0. Objects written directly in /Kids have no number to
// remember in `seen`, so for them this is the only limit.
constexpr int kMaxPageTreeDepth = 64;

// Depth-first search for leaf `index` (from 0) of the page tree below
// `node`; `skipped` counts the leaves passed so far. Subtrees are skipped by
// their /Count where it is plausible and walked otherwise.
std::optional<QPDFObjectHandle> findPage(QPDFObjectHandle node, long long index, long long& skipped,
                                         int depth, std::set<QPDFObjGen>& seen)
{
    if (depth > kMaxPageTreeDepth || !node.isDictionary()) return std::nullopt;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return std::nullopt;
    QPDFObjectHandle kids = node.getKey("/Kids");
    // A node without a /Kids array counts as a page even when its /Type is missing or says
    // otherwise.
    const bool isPage = node.getKey("/Type").isNameAndEquals("/Page") || !kids.isArray();
    if (isPage) {
        if (skipped == index) return node;
        ++skipped;
        return std::nullopt;
    }
    for (QPDFObjectHandle kid : kids.aitems()) {
        QPDFObjectHandle count = kid.isDictionary() ? kid.getKey("/Count") : QPDFObjectHandle();
        // Looking for index 7 among subtrees of 5 and 3 pages, the first is passed (0 + 5 <= 7)
        // and the second entered (5 + 3 > 7). A /Count that is too large costs only a walk: the
        // real leaves are counted and the search goes on with the next kid.
        if (count.isInteger() && !kid.getKey("/Type").isNameAndEquals("/Page") && count.getIntValue() >= 0 &&
            skipped + count.getIntValue() <= index) {
            skipped += count.getIntValue();
            continue;
        }
        if (auto page = findPage(kid, index, skipped, depth + 1, seen)) return page;
    }
    return std::nullopt;
}

// Leaves of the page tree below `node`, by the same rules as findPage: a
// node visited twice or lying deeper than kMaxPageTreeDepth adds nothing, so
// a looping or absurdly deep tree still ends.
long long countPages(QPDFObjectHandle node, int depth, std::set<QPDFObjGen>& seen)
{
    if (depth > kMaxPageTreeDepth || !node.isDictionary()) return 0;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return 0;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (node.getKey("/Type").isNameAndEquals("/Page") || !kids.isArray()) return 1;
    long long total = 0;
    for (QPDFObjectHandle kid : kids.aitems()) {
        total += countPages(kid, depth + 1, seen);
        // Past this bound pageCount reports 0 whatever the exact total, so the rest need not be
        // walked.
        if (total > INT32_MAX) break;
    }
    return total;
}

} // namespace

int PdfDocument::pageCount()
{
    if (impl_->quickIndex) return impl_->quickCount;
    QPDFObjectHandle pages = impl_->qpdf->getRoot().getKey("/Pages");
    QPDFObjectHandle count = pages.isDictionary() ? pages.getKey("/Count") : QPDFObjectHandle();
    long long value = -1;
    // A /Count that is present and not negative is taken without a walk, so page() can still find
    // fewer leaves than it promises.
    if (count.isInteger() && count.getIntValue() >= 0) {
        value = count.getIntValue();
    } else {
        // Producers that leave out the root's /Count (or write a nonsense
        // one) still have a readable tree; the leaves are what a reader shows.
        std::set<QPDFObjGen> seen;
        value = countPages(pages, 0, seen);
    }
    return value > INT32_MAX ? 0 : static_cast<int>(value);
}

QPDFObjectHandle PdfDocument::page(int index)
{
    // The number is compared as it was given at opening: a document opened for -1 answers
    // page(-1), but not the same page by its positive index.
    if (impl_->quickIndex) {
        if (index != *impl_->quickIndex) {
            throw PdfError(PdfErrorKind::InvalidArgument,
                           "this is a bug: the document was opened for page " + std::to_string(*impl_->quickIndex));
        }
        return impl_->qpdf->getObject(impl_->quickPage);
    }
    const int count = pageCount();
    // -1 asks for the last page: with 5 pages it becomes 4. With none it stays -1 and is out of
    // range, as are other negative numbers.
    const long long wanted = index == -1 ? count - 1LL : index;
    if (wanted < 0 || wanted >= count) {
        throw PdfError(PdfErrorKind::PageRange, "the document has no page " + std::to_string(index));
    }
    long long skipped = 0;
    std::set<QPDFObjGen> seen;
    std::optional<QPDFObjectHandle> page =
        findPage(impl_->qpdf->getRoot().getKey("/Pages"), wanted, skipped, 0, seen);
    // A page written directly into /Kids has no object number and is refused like a missing one.
    if (!page || !page->isIndirect()) {
        throw PdfError(PdfErrorKind::Damaged, "the page tree has no page " + std::to_string(wanted));
    }
    return *page;
}

// A document can be claimed once; nothing here gives the claim back.
void PdfDocument::claimForUpdate()
{
    if (impl_->claimed) {
        throw PdfError(PdfErrorKind::InvalidArgument, "the document already carries an update");
    }
    impl_->claimed = true;
}

bool PdfDocument::quick() const noexcept { return impl_->quickIndex.has_value(); }

// Gives a number above every one in use. /Size alone may be too low: with /Size 20 and a table
// that lists object 25, the answer is 26.
long long PdfDocument::firstUnlistedNumber()
{
    QPDF& qpdf = *impl_->qpdf;
    long long next = 1;
    QPDFObjectHandle size = qpdf.getTrailer().getKey("/Size");
    if (size.isInteger()) next = std::max(next, size.getIntValue());
    if (impl_->quickIndex) return std::max(next, impl_->quickFirstUnlisted);
    const std::map<QPDFObjGen, QPDFXRefEntry> table = qpdf.getXRefTable();
    // The map is ordered by object number first, so its last entry has the highest.
    if (!table.empty()) next = std::max(next, table.rbegin()->first.getObj() + 1LL);
    return next;
}

// qpdf reads objects only when they are asked for and may rebuild the table at that moment, long
// after opening. This catches a rebuild since the last look at the warnings, so it belongs after
// the objects have been read.
void PdfDocument::checkIntact()
{
    if (sawReconstruction(*impl_->qpdf)) {
        throw PdfError(PdfErrorKind::Damaged, "the document's cross-reference data is broken");
    }
}

} // namespace peltoapi::pdf
