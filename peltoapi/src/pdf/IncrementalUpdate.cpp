#include "IncrementalUpdate.h"

#include "FileIo.h"
#include "PdfError.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace peltoapi::pdf {

namespace {

std::string hexOf(const unsigned char* bytes, std::size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// 16 bytes derived from `text`: file identifiers that the same content
// always gets again.
std::string identifierOf(const std::string& text)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 || size < 16) {
        throw PdfError(PdfErrorKind::InvalidArgument, "cannot derive the file identifier");
    }
    std::string id = "<";
    id += hexOf(digest.data(), 16);
    id += '>';
    return id;
}

// The highest object number an update may use: the trailer's /Size (one
// more) must still be a positive 32-bit number, which is what readers take.
constexpr long long kMaxObjectNumber = INT_MAX - 1;
// The highest generation and offset a cross-reference table line holds.
constexpr int kMaxGeneration = 65535;
constexpr std::uint64_t kMaxTableOffset = 9999999999ULL;

// A new object of `qpdf`; qpdf refuses with std::range_error when the
// document already uses the highest number.
QPDFObjectHandle newIndirect(QPDF& qpdf, QPDFObjectHandle object)
{
    try {
        return qpdf.makeIndirectObject(object);
    } catch (const std::range_error& e) {
        throw PdfError(PdfErrorKind::ObjectLimit, std::string("no object number left for the update: ") + e.what());
    }
}

// Runs of consecutive object numbers: the subsections of a cross-reference
// section.
std::vector<std::pair<int, int>> subsections(const std::vector<int>& numbers)
{
    std::vector<std::pair<int, int>> runs;
    for (int n : numbers) {
        if (!runs.empty() && runs.back().first + runs.back().second == n) {
            ++runs.back().second;
        } else {
            runs.emplace_back(n, 1);
        }
    }
    return runs;
}

} // namespace

IncrementalUpdate::IncrementalUpdate(PdfDocument& document) : document_(document)
{
    document_.claimForUpdate();
}

QPDFObjectHandle IncrementalUpdate::add(QPDFObjectHandle object)
{
    if (!object.isIndirect()) object = newIndirect(document_.qpdf(), object);
    entries_[object.getObjGen()] = Entry{object, {}, false};
    return object;
}

QPDFObjectHandle IncrementalUpdate::addStream(const std::string& data)
{
    QPDFObjectHandle stream;
    try {
        stream = QPDFObjectHandle::newStream(&document_.qpdf(), data);
    } catch (const std::range_error& e) {
        throw PdfError(PdfErrorKind::ObjectLimit, std::string("no object number left for the update: ") + e.what());
    }
    return add(stream);
}

QPDFObjGen IncrementalUpdate::reserve()
{
    // Not null: qpdf drops dictionary entries whose value resolves to null,
    // and references to this object must survive until its body is written.
    QPDFObjectHandle placeholder = newIndirect(document_.qpdf(), QPDFObjectHandle::newDictionary());
    entries_[placeholder.getObjGen()] = Entry{placeholder, {}, true};
    return placeholder.getObjGen();
}

void IncrementalUpdate::setBody(QPDFObjGen object, std::string body)
{
    auto entry = entries_.find(object);
    if (entry == entries_.end() || !entry->second.raw) {
        throw PdfError(PdfErrorKind::InvalidArgument, "object " + object.unparse(' ') + " was not reserved");
    }
    entry->second.body = std::move(body);
}

void IncrementalUpdate::markChanged(QPDFObjectHandle object)
{
    if (!object.isIndirect()) {
        throw PdfError(PdfErrorKind::InvalidArgument, "a direct object cannot be changed on its own");
    }
    entries_.try_emplace(object.getObjGen(), Entry{object, {}, false});
}

UpdateBytes IncrementalUpdate::serialize()
{
    if (entries_.empty()) throw PdfError(PdfErrorKind::InvalidArgument, "the update changes nothing");
    QPDF& qpdf = document_.qpdf();
    checkNumbers();
    UpdateBytes out;
    out.start = document_.size();
    std::string& b = out.bytes;

    // The update starts on a line of its own.
    bool endsWithEol = false;
    document_.readBase(out.start - 1, 1, [&](std::span<const unsigned char> last) {
        endsWithEol = last[0] == '\n' || last[0] == '\r';
    });
    if (!endsWithEol) b += '\n';

    std::map<int, std::pair<std::uint64_t, int>> xref; // number -> (offset, generation)
    for (auto& [id, entry] : entries_) {
        xref[id.getObj()] = {out.start + b.size(), id.getGen()};
        b += std::to_string(id.getObj()) + " " + std::to_string(id.getGen()) + " obj\n";
        out.bodies[id] = b.size();
        if (entry.raw) {
            if (entry.body.empty()) {
                throw PdfError(PdfErrorKind::InvalidArgument, "object " + id.unparse(' ') + " has no body");
            }
            b += entry.body;
        } else if (entry.object.isStream()) {
            std::shared_ptr<Buffer> data = entry.object.getRawStreamData();
            QPDFObjectHandle dict = entry.object.getDict().shallowCopy();
            dict.replaceKey("/Length", QPDFObjectHandle::newInteger(static_cast<long long>(data->getSize())));
            b += dict.unparseResolved();
            b += "\nstream\n";
            b.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
            b += "\nendstream";
        } else {
            b += entry.object.unparseResolved();
        }
        b += "\nendobj\n";
    }

    QPDFObjectHandle trailer = qpdf.getTrailer();
    std::string common;
    QPDFObjectHandle root = trailer.getKey("/Root");
    if (!root.isIndirect()) throw PdfError(PdfErrorKind::Damaged, "the trailer names no catalog");
    common += " /Root " + root.unparse();
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (info.isIndirect()) common += " /Info " + info.unparse();
    QPDFObjectHandle id = trailer.getKey("/ID");
    const std::string contentText = std::to_string(out.start) + "\n" + b;
    const std::string firstId = id.isArray() && id.getArrayNItems() == 2 && id.getArrayItem(0).isString()
                                    ? id.getArrayItem(0).unparseBinary()
                                    : identifierOf("first\n" + contentText);
    common += " /ID [" + firstId + " " + identifierOf("update\n" + contentText) + "]";
    common += " /Prev " + std::to_string(document_.lastXRefOffset());

    long long size = 0;
    QPDFObjectHandle oldSize = trailer.getKey("/Size");
    if (oldSize.isInteger()) size = oldSize.getIntValue();

    if (document_.xrefKind() == XRefKind::Table) {
        const std::uint64_t xrefOffset = out.start + b.size();
        if (xrefOffset > kMaxTableOffset) {
            throw PdfError(PdfErrorKind::TooLarge, "the update's offsets do not fit a cross-reference table");
        }
        std::vector<int> numbers;
        for (const auto& [number, where] : xref) numbers.push_back(number);
        size = std::max<long long>(size, numbers.back() + 1LL);
        b += "xref\n";
        for (const auto& [first, count] : subsections(numbers)) {
            b += std::to_string(first) + " " + std::to_string(count) + "\n";
            for (int n = first, left = count; left > 0; ++n, --left) {
                char line[24];
                std::snprintf(line, sizeof line, "%010llu %05d n\r\n",
                              static_cast<unsigned long long>(xref[n].first), xref[n].second);
                b += line;
            }
        }
        b += "trailer\n<< /Size " + std::to_string(size) + common + " >>\n";
        b += "startxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
    } else {
        if (xrefStream_.getObj() == 0) {
            xrefStream_ = newIndirect(qpdf, QPDFObjectHandle::newNull()).getObjGen();
        }
        if (xrefStream_.getObj() > kMaxObjectNumber) {
            throw PdfError(PdfErrorKind::ObjectLimit, "no object number left for the cross-reference stream");
        }
        const std::uint64_t xrefOffset = out.start + b.size();
        xref[xrefStream_.getObj()] = {xrefOffset, 0};
        std::vector<int> numbers;
        for (const auto& [number, where] : xref) numbers.push_back(number);
        size = std::max<long long>(size, numbers.back() + 1LL);

        int offsetWidth = 1;
        while (offsetWidth < 8 && (xrefOffset >> (8 * offsetWidth)) != 0) ++offsetWidth;
        std::string data;
        std::string index;
        for (const auto& [first, count] : subsections(numbers)) {
            if (!index.empty()) index += ' ';
            index += std::to_string(first);
            index += ' ';
            index += std::to_string(count);
            for (int n = first, left = count; left > 0; ++n, --left) {
                data += '\x01';
                for (int k = offsetWidth - 1; k >= 0; --k) {
                    data += static_cast<char>((xref[n].first >> (8 * k)) & 0xFF);
                }
                data += static_cast<char>((xref[n].second >> 8) & 0xFF);
                data += static_cast<char>(xref[n].second & 0xFF);
            }
        }
        b += std::to_string(xrefStream_.getObj()) + " 0 obj\n";
        b += "<< /Type /XRef /Size " + std::to_string(size) + " /W [1 " + std::to_string(offsetWidth) +
             " 2] /Index [" + index + "]" + common + " /Length " + std::to_string(data.size()) + " >>\n";
        b += "stream\n" + data + "\nendstream\nendobj\n";
        b += "startxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
    }
    document_.checkIntact();
    return out;
}

void IncrementalUpdate::checkNumbers() const
{
    for (const auto& [id, entry] : entries_) {
        if (id.getObj() < 1 || id.getObj() > kMaxObjectNumber) {
            throw PdfError(PdfErrorKind::ObjectLimit,
                           "object number " + std::to_string(id.getObj()) + " leaves no room for the trailer's /Size");
        }
        if (id.getGen() < 0 || id.getGen() > kMaxGeneration) {
            throw PdfError(PdfErrorKind::Damaged, "object " + id.unparse(' ') + " has a generation out of range");
        }
    }
}

void IncrementalUpdate::write(const PdfDocument& document, const UpdateBytes& update,
                              const std::filesystem::path& target)
{
    detail::OutputFile output(target);
    document.readBase(0, document.size(), [&](std::span<const unsigned char> chunk) { output.append(chunk); });
    output.append(update.bytes);
    output.commit();
}

} // namespace peltoapi::pdf
