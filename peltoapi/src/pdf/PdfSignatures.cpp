/*
 * Lists the filled signature fields of a PDF in the order they were signed. A raw read of the
 * file's start sorts out what cannot be opened or is no PDF; qpdf then parses the file, and the
 * walk over the form's fields keeps those whose value is a signature dictionary. Each one's byte
 * range gives the sort key that turns form order into signing order. Failures come back as PELTO
 * codes with an empty list.
 */
#include "pdf/PdfSignatures.h"

#include "peltoapi.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace peltoapi::detail {

namespace {

// A PDF's header may follow some bytes of junk; readers look at the first KiB.
constexpr std::size_t kHeaderWindow = 1024;

// Runs before qpdf so that an unopenable file and one without a PDF header get separate codes.
int checkHeader(const std::filesystem::path& file, std::string* error)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (error != nullptr) *error = file.string() + ": " + std::strerror(errno);
        return PELTO_E_INPUT_OPEN;
    }
    struct stat st {};
    char head[kHeaderWindow];
    ssize_t got = -1;
    // For a directory or another non-regular file nothing is read, so `got` stays -1 and the
    // result is the same as for a failed read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do {
            got = ::read(fd, head, sizeof head);
        } while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    if (got < 0) {
        if (error != nullptr) *error = file.string() + ": not a readable file";
        return PELTO_E_INPUT_OPEN;
    }
    // An empty file gives an empty window and so PELTO_E_FORMAT. The whole marker must lie in the
    // window, so it can start at offset 1019 at the latest.
    const std::string_view window(head, static_cast<std::size_t>(got));
    if (window.find("%PDF-") == std::string_view::npos) {
        if (error != nullptr) *error = file.string() + ": no PDF header";
        return PELTO_E_FORMAT;
    }
    return PELTO_OK;
}

// /Type is optional in a signature dictionary, so its absence is accepted. An unsigned field has
// no dictionary as its value and drops out here.
bool isSignatureDictionary(QPDFObjectHandle value)
{
    if (!value.isDictionary()) return false;
    if (!value.hasKey("/Type")) return true;
    QPDFObjectHandle type = value.getKey("/Type");
    return type.isNameAndEquals("/Sig") || type.isNameAndEquals("/DocTimeStamp");
}

// Stores nothing until every entry has passed; an early return leaves the defaults, an empty range
// that sorts last.
void readByteRange(QPDFObjectHandle value, PdfSignature& signature)
{
    QPDFObjectHandle range = value.getKey("/ByteRange");
    if (!range.isArray()) return;
    const int n = range.getArrayNItems();
    if (n < 2 || n % 2 != 0) return;
    std::vector<long long> numbers;
    long long end = 0;
    for (int i = 0; i < n; ++i) {
        QPDFObjectHandle item = range.getArrayItem(i);
        if (!item.isInteger()) return;
        numbers.push_back(item.getIntValue());
    }
    // The entries are pairs of offset and length: [0 840 960 240] ends at max(840, 1200) = 1200.
    for (std::size_t i = 0; i < numbers.size(); i += 2) {
        if (numbers[i] < 0 || numbers[i + 1] < 0) return;
        end = std::max(end, numbers[i] + numbers[i + 1]);
    }
    signature.byteRange = std::move(numbers);
    signature.byteRangeEnd = end;
}

} // namespace

int listPdfSignatures(const std::filesystem::path& file, std::vector<PdfSignature>& signatures,
                      std::string* error)
{
    signatures.clear();
    if (int rc = checkHeader(file, error); rc != PELTO_OK) return rc;
    try {
        QPDF pdf;
        // qpdf logs to the process's standard streams by default; the logger must be in place
        // before processFile starts to parse.
        auto logger = QPDFLogger::create();
        logger->setWarn(logger->discard());
        logger->setError(logger->discard());
        logger->setInfo(logger->discard());
        pdf.setLogger(logger);
        pdf.setSuppressWarnings(true);
        pdf.processFile(file.c_str());

        QPDFAcroFormDocumentHelper form(pdf);
        std::set<std::pair<int, int>> seen;
        for (auto& field : form.getFormFields()) {
            if (field.getFieldType() != "/Sig") continue;
            QPDFObjectHandle value = field.getValue();
            if (!isSignatureDictionary(value)) continue;
            PdfSignature signature;
            signature.fieldName = field.getFullyQualifiedName();
            if (value.isIndirect()) {
                signature.objectNumber = value.getObjectID();
                signature.generation = value.getGeneration();
                // Only indirect dictionaries can be recognised as shared; a direct one has no
                // object number and is always listed.
                if (!seen.emplace(signature.objectNumber, signature.generation).second) continue;
            }
            readByteRange(value, signature);
            signatures.push_back(std::move(signature));
        }
    } catch (const QPDFExc& e) {
        signatures.clear();
        if (error != nullptr) *error = e.what();
        if (e.getErrorCode() == qpdf_e_password) return PELTO_E_ENCRYPTED;
        if (e.getErrorCode() == qpdf_e_system) return PELTO_E_INPUT_OPEN;
        return PELTO_E_DAMAGED;
    } catch (const std::runtime_error& e) {
        // qpdf reports most damage as plain runtime errors.
        signatures.clear();
        if (error != nullptr) *error = e.what();
        return PELTO_E_DAMAGED;
    }
    // Stability keeps form order among equal ends, including unreadable ranges, which all hold the
    // largest value. Signature numbers depend on it.
    std::stable_sort(signatures.begin(), signatures.end(), [](const PdfSignature& a, const PdfSignature& b) {
        return a.byteRangeEnd < b.byteRangeEnd;
    });
    return PELTO_OK;
}

} // namespace peltoapi::detail
