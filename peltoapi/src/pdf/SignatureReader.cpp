#include "SignatureReader.h"

#include "Certification.h"
#include "Fields.h"
#include "ObjectScan.h"
#include "PdfError.h"
#include "PlainDocument.h"
#include "Syntax.h"

#include <zvplatform/files.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string_view>

namespace peltoapi::pdf {

namespace {

std::string textOf(QPDFObjectHandle dict, const char* key)
{
    QPDFObjectHandle value = dict.getKey(key);
    return value.isString() ? value.getUTF8Value() : std::string();
}

std::string nameOf(QPDFObjectHandle dict, const char* key)
{
    QPDFObjectHandle value = dict.getKey(key);
    return value.isName() ? value.getName() : std::string();
}

// Signature dictionaries whose bytes run longer are left to qpdf.
constexpr std::uint64_t kMaxQuickDictionary = std::uint64_t{16} << 20;
// The offsets come from a copy of qpdf's cross-reference table, which costs
// about as much per object as qpdf's reading of a few characters of
// /Contents: the signatures of documents of more objects (by the trailer's
// /Size) are left to qpdf.
constexpr long long kMaxQuickObjects = 16384;

// qpdf tokenizes a signature dictionary's /Contents, a hexadecimal string of
// tens of KiB, one character at a time: that is most of what reading the
// signatures of a document costs. A signature dictionary that the object
// scan takes (ObjectScan.h) is read here instead, before qpdf resolves it:
// its /Contents decoded from its bytes, the rest of the dictionary parsed by
// qpdf as it stands, and the result put in place of the object. Whatever
// else the object is (in an object stream, in an encrypted document, with a
// /Contents that is no hexadecimal string, anything the scan refuses, bytes
// beyond the document's last revision) is left to qpdf.
class QuickDictionaries {
public:
    explicit QuickDictionaries(PdfDocument& document) : document_(document) {}

    void preload(QPDFObjectHandle value)
    {
        if (!value.isIndirect() || document_.quick()) return;
        QPDF& qpdf = document_.qpdf();
        if (qpdf.isEncrypted()) return;
        if (!xref_) {
            QPDFObjectHandle size = qpdf.getTrailer().getKey("/Size");
            if (!size.isInteger() || size.getIntValue() > kMaxQuickObjects) {
                xref_.emplace();
            } else {
                xref_ = qpdf.getXRefTable();
            }
        }
        const QPDFObjGen id = value.getObjGen();
        // A dictionary that fields share is read once.
        if (!tried_.insert(id).second) return;
        const auto entry = xref_->find(id);
        if (entry == xref_->end() || entry->second.getType() != 1 || entry->second.getOffset() <= 0) return;
        const auto offset = static_cast<std::uint64_t>(entry->second.getOffset());
        const std::uint64_t end = document_.lastRevisionEnd();
        if (offset >= end) return;

        std::string text;
        detail::ScannedObject object;
        try {
            // Most signature dictionaries fit the first or the second
            // window; a document of many small ones reads little of each.
            for (std::uint64_t window = 2048;; window = std::min(window * 32, kMaxQuickDictionary)) {
                const std::uint64_t length = std::min(window, end - offset);
                text.clear();
                document_.readBase(offset, length, [&text](std::span<const unsigned char> chunk) {
                    text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
                });
                const detail::ScanResult result = detail::scanObject(text, id, object);
                if (result == detail::ScanResult::Done) break;
                if (result == detail::ScanResult::Refused || length < window || window >= kMaxQuickDictionary) return;
            }
        } catch (const PdfError&) {
            // qpdf meets what cannot be read, and says so as it always did.
            return;
        }
        const detail::ScannedValue& dictionary = object.value;
        if (object.stream || dictionary.kind != detail::ScannedValue::Kind::Dictionary) return;
        const detail::ScannedValue* contents = dictionary.find("/Contents");
        if (contents == nullptr || contents->kind != detail::ScannedValue::Kind::Other) return;
        const std::string_view token = std::string_view(text).substr(contents->begin, contents->end - contents->begin);
        if (token.size() < 2 || token.front() != '<' || token.back() != '>') return;

        std::string rest = text.substr(dictionary.begin, contents->begin - dictionary.begin);
        rest += "<>";
        rest.append(text, contents->end, dictionary.end - contents->end);
        try {
            QPDFObjectHandle parsed = QPDFObjectHandle::parse(&qpdf, rest, "signature dictionary " + id.unparse(' '));
            if (!parsed.isDictionary()) return;
            const std::string bytes = detail::hexStringBytes(token.substr(1, token.size() - 2));
            parsed.replaceKey("/Contents", QPDFObjectHandle::newString(bytes));
            qpdf.replaceObject(id, parsed);
        } catch (const std::exception&) {
            // qpdf reads the object itself, as it would have.
        }
    }

private:
    PdfDocument& document_;
    std::optional<std::map<QPDFObjGen, QPDFXRefEntry>> xref_;
    std::set<QPDFObjGen> tried_;
};

} // namespace

std::vector<SignatureInfo> readSignatures(PdfDocument& document)
{
    std::vector<SignatureInfo> signatures;
    try {
        QuickDictionaries quick(document);
        detail::walkFields(document.qpdf(), [&](const detail::FieldVisit& visit) {
            QPDFObjectHandle field = visit.field;
            QPDFObjectHandle value = field.getKey("/V");
            if (visit.type != "/Sig") return;
            quick.preload(value);
            if (!value.isDictionary()) return;
            SignatureInfo info;
            info.fieldName = visit.fullName;
            info.name = textOf(value, "/Name");
            info.reason = textOf(value, "/Reason");
            info.location = textOf(value, "/Location");
            QPDFObjectHandle date = value.getKey("/M");
            if (date.isString()) info.date = date.getStringValue();
            info.filter = nameOf(value, "/Filter");
            info.subFilter = nameOf(value, "/SubFilter");
            QPDFObjectHandle range = value.getKey("/ByteRange");
            if (range.isArray()) {
                for (QPDFObjectHandle item : range.aitems()) {
                    info.byteRange.push_back(item.isInteger() ? item.getIntValue() : -1);
                }
            }
            QPDFObjectHandle contents = value.getKey("/Contents");
            if (contents.isString()) info.contents = contents.getStringValue();
            if (isCertification(document.qpdf(), value)) info.certification = certificationPermission(document.qpdf());
            signatures.push_back(std::move(info));
        });
    } catch (const QPDFExc& e) {
        throw PdfError(PdfErrorKind::Damaged, e.what());
    }
    document.checkIntact();
    sortInSigningOrder(signatures);
    return signatures;
}

namespace {

// The last document whose signatures were read, with the bytes they were
// read from: a later call is answered from it only for a file that holds
// exactly these bytes.
class RememberedDocument {
public:
    std::shared_ptr<const DocumentSignatures> find(std::string_view bytes)
    {
        std::lock_guard lock(mutex_);
        return signatures_ && bytes == bytes_ ? signatures_ : nullptr;
    }
    void keep(std::string bytes, std::shared_ptr<const DocumentSignatures> signatures)
    {
        std::lock_guard lock(mutex_);
        bytes_ = std::move(bytes);
        signatures_ = std::move(signatures);
    }

private:
    std::mutex mutex_;
    std::string bytes_;
    std::shared_ptr<const DocumentSignatures> signatures_;
};

RememberedDocument& remembered()
{
    static RememberedDocument instance;
    return instance;
}

// The bytes of `document` as its own descriptor reads them.
std::string bytesOf(const PdfDocument& document)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(document.size()));
    document.readBase(0, document.size(), [&bytes](std::span<const unsigned char> chunk) {
        bytes.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    });
    return bytes;
}

std::shared_ptr<const DocumentSignatures> readAndKeep(PdfDocument& document, std::string* bytes)
{
    auto read = std::make_shared<DocumentSignatures>();
    read->size = document.size();
    read->signatures = readSignatures(document);
    if (read->size <= kRememberedDocumentSize) {
        remembered().keep(bytes != nullptr ? std::move(*bytes) : bytesOf(document), read);
    }
    return read;
}

} // namespace

std::shared_ptr<const DocumentSignatures> documentSignatures(const std::filesystem::path& path)
{
    if (auto plain = plainDocumentSignatures(path)) return plain;
    // The bytes the path holds now; a file that cannot be read this way
    // (too large, no regular file, gone) is left to open(), which says why.
    {
        std::string bytes;
        if (zv::platform::readFile(path, kRememberedDocumentSize, bytes)) {
            if (auto known = remembered().find(bytes)) return known;
        }
    }
    auto document = PdfDocument::open(path);
    // The bytes that were parsed, read through the document's own
    // descriptor.
    return readAndKeep(*document, nullptr);
}

std::shared_ptr<const DocumentSignatures> documentSignatures(PdfDocument& document)
{
    if (document.size() > kRememberedDocumentSize) return readAndKeep(document, nullptr);
    std::string bytes = bytesOf(document);
    if (auto known = remembered().find(bytes)) return known;
    return readAndKeep(document, &bytes);
}

} // namespace peltoapi::pdf
