#include "IncrementalUpdate.h"

#include "Digest.h"
#include "FileIo.h"
#include "PdfError.h"

#include <zvplatform/hex.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <optional>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace peltoapi::pdf {

namespace {

// A file identifier: 16 bytes of the SHA-256 digest of the text it is
// derived from, so that the same content always gets it again.
std::string identifierOf(Digest& digest)
{
    const std::vector<unsigned char> value = digest.finish();
    if (value.size() < 16) throw PdfError(PdfErrorKind::InvalidArgument, "cannot derive the file identifier");
    std::string identifier = "<";
    identifier += zv::platform::hexEncode(std::span(value).first(16));
    identifier += '>';
    return identifier;
}

std::span<const unsigned char> bytesOf(std::string_view text) noexcept
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Pieces of the update on their way to the output file are gathered up to
// this size; larger ones (chunks of stream data) pass straight through.
constexpr std::size_t kWriteBuffer = 256 * 1024;

// The highest object number an update may use: the trailer's /Size (one
// more) must still be a positive 32-bit number, which is what readers take.
constexpr long long kMaxObjectNumber = INT_MAX - 1;
// The highest generation and offset a cross-reference table line holds.
constexpr int kMaxGeneration = 65535;
constexpr std::uint64_t kMaxTableOffset = 9999999999ULL;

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

// Where each object of an update starts: number -> (offset, generation).
using XRef = std::map<int, std::pair<std::uint64_t, int>>;

// The greatest of the trailer's old /Size and one more than the highest
// number `xref` lists.
long long sizeAfter(const XRef& xref, long long oldSize)
{
    return std::max<long long>(oldSize, xref.rbegin()->first + 1LL);
}

std::vector<int> numbersOf(const XRef& xref)
{
    std::vector<int> numbers;
    for (const auto& [number, where] : xref) numbers.push_back(number);
    return numbers;
}

// A cross-reference table at `xrefOffset` and the trailer behind it, with
// `trailerFields` after its /Size.
std::string xrefTable(const XRef& xref, long long oldSize, const std::string& trailerFields,
                      std::uint64_t xrefOffset)
{
    std::string b = "xref\n";
    for (const auto& [first, count] : subsections(numbersOf(xref))) {
        b += std::to_string(first) + " " + std::to_string(count) + "\n";
        for (int n = first, left = count; left > 0; ++n, --left) {
            char line[24];
            std::snprintf(line, sizeof line, "%010llu %05d n\r\n", static_cast<unsigned long long>(xref.at(n).first),
                          xref.at(n).second);
            b += line;
        }
    }
    b += "trailer\n<< /Size " + std::to_string(sizeAfter(xref, oldSize)) + trailerFields + " >>\n";
    b += "startxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
    return b;
}

// The cross-reference stream `number` at `xrefOffset` (which `xref` lists
// too) with `trailerFields` in its dictionary, and the end of the update.
std::string xrefStreamObject(const XRef& xref, int number, long long oldSize, const std::string& trailerFields,
                             std::uint64_t xrefOffset)
{
    int offsetWidth = 1;
    while (offsetWidth < 8 && (xrefOffset >> (8 * offsetWidth)) != 0) ++offsetWidth;
    std::string data;
    std::string index;
    for (const auto& [first, count] : subsections(numbersOf(xref))) {
        if (!index.empty()) index += ' ';
        index += std::to_string(first);
        index += ' ';
        index += std::to_string(count);
        for (int n = first, left = count; left > 0; ++n, --left) {
            const auto& [offset, generation] = xref.at(n);
            data += '\x01';
            for (int k = offsetWidth - 1; k >= 0; --k) {
                data += static_cast<char>((offset >> (8 * k)) & 0xFF);
            }
            data += static_cast<char>((generation >> 8) & 0xFF);
            data += static_cast<char>(generation & 0xFF);
        }
    }
    std::string b = std::to_string(number) + " 0 obj\n";
    b += "<< /Type /XRef /Size " + std::to_string(sizeAfter(xref, oldSize)) + " /W [1 " +
         std::to_string(offsetWidth) + " 2] /Index [" + index + "]" + trailerFields + " /Length " +
         std::to_string(data.size()) + " >>\n";
    b += "stream\n" + data + "\nendstream\nendobj\n";
    b += "startxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
    return b;
}

} // namespace

void feedRun(unsigned char filler, std::uint64_t count, const ByteSink& sink)
{
    std::array<unsigned char, 16 * 1024> chunk;
    chunk.fill(filler);
    while (count > 0) {
        const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(count, chunk.size()));
        sink(std::span<const unsigned char>(chunk.data(), now));
        count -= now;
    }
}

std::uint64_t UpdateBytes::size() const noexcept
{
    std::uint64_t total = text.size();
    for (const ByteRun& run : runs) total += run.length;
    return total;
}

std::size_t UpdateBytes::textOffset(std::size_t offset) const noexcept
{
    std::size_t before = 0;
    for (const ByteRun& run : runs) {
        if (run.at >= offset) break;
        before += run.length;
    }
    return offset - before;
}

void UpdateBytes::feed(std::size_t from, std::size_t to, const ByteSink& sink) const
{
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    // Hands over the part of [begin, end) that lies in [from, to); the
    // stretch is text from `textAt` on, or a run of `run` when given.
    auto piece = [&](std::size_t begin, std::size_t end, std::size_t textAt, const ByteRun* run) {
        const std::size_t first = std::max(begin, from);
        const std::size_t last = std::min(end, to);
        if (first >= last) return;
        if (run != nullptr) {
            feedRun(run->filler, last - first, sink);
        } else {
            sink(std::span(data + textAt + (first - begin), last - first));
        }
    };
    std::size_t at = 0;
    std::size_t textAt = 0;
    for (const ByteRun& run : runs) {
        piece(at, run.at, textAt, nullptr);
        textAt += run.at - at;
        piece(run.at, run.at + run.length, 0, &run);
        at = run.at + run.length;
    }
    piece(at, at + (text.size() - textAt), textAt, nullptr);
}

// Receives the update section in order, keeps the offset within it, and
// digests what the file identifiers are derived from: the base's size, a
// line break, and the update's text up to its cross-reference section, each
// behind its own prefix.
class IncrementalUpdate::Emitter {
public:
    // Receives a run of `count` copies of `filler` at offset `at`.
    using RunSink = std::function<void(std::uint64_t at, std::uint64_t count, unsigned char filler)>;

    Emitter(ByteSink sink, RunSink runSink) : sink_(std::move(sink)), runSink_(std::move(runSink)) {}

    // Called once, before anything is put; `firstNeeded` when firstId() is
    // to be asked for.
    void begin(std::uint64_t start, bool firstNeeded)
    {
        const std::string base = std::to_string(start) + "\n";
        update_.update(bytesOf("update\n"));
        update_.update(bytesOf(base));
        if (firstNeeded) {
            first_.emplace("SHA256");
            first_->update(bytesOf("first\n"));
            first_->update(bytesOf(base));
        }
    }

    void put(std::string_view text) { put(bytesOf(text)); }
    void put(std::span<const unsigned char> bytes)
    {
        if (digesting_) {
            update_.update(bytes);
            if (first_) first_->update(bytes);
        }
        sink_(bytes);
        offset_ += bytes.size();
    }
    void putRun(unsigned char filler, std::uint64_t count)
    {
        if (count == 0) return;
        if (digesting_) {
            feedRun(filler, count, [&](std::span<const unsigned char> chunk) {
                update_.update(chunk);
                if (first_) first_->update(chunk);
            });
        }
        runSink_(offset_, count, filler);
        offset_ += count;
    }
    std::uint64_t offset() const noexcept { return offset_; }

    // The identifiers of what was put so far; the rest is not digested.
    // Each is called at most once, firstId() only when begin() was told so.
    std::string updateId()
    {
        digesting_ = false;
        return identifierOf(update_);
    }
    std::string firstId()
    {
        digesting_ = false;
        return identifierOf(*first_);
    }

private:
    ByteSink sink_;
    RunSink runSink_;
    Digest update_{"SHA256"};
    std::optional<Digest> first_;
    bool digesting_ = true;
    std::uint64_t offset_ = 0;
};

IncrementalUpdate::IncrementalUpdate(PdfDocument& document)
    : document_(document), encryption_(Encryption::of(document.qpdf()))
{
    document_.claimForUpdate();
}

QPDFObjectHandle IncrementalUpdate::newIndirect(QPDFObjectHandle object)
{
    QPDF& qpdf = document_.qpdf();
    if (nextNumber_ == 0) nextNumber_ = document_.firstUnlistedNumber();
    // qpdf numbers what it makes itself (a node a name tree splits off)
    // past every object it holds, ours included; such a number is taken by
    // the time the update comes to it. Looking at a number past
    // the cross-reference data reads nothing of the file.
    for (;; ++nextNumber_) {
        if (nextNumber_ > kMaxObjectNumber) {
            throw PdfError(PdfErrorKind::ObjectLimit, "no object number left for the update");
        }
        if (qpdf.getObject(static_cast<int>(nextNumber_), 0).isNull()) break;
    }
    const QPDFObjGen id(static_cast<int>(nextNumber_++), 0);
    qpdf.replaceObject(id, object);
    return qpdf.getObject(id);
}

QPDFObjectHandle IncrementalUpdate::add(QPDFObjectHandle object)
{
    if (!object.isIndirect()) object = newIndirect(object);
    entries_[object.getObjGen()] = Entry{object, {}, false, nullptr};
    return object;
}

QPDFObjectHandle IncrementalUpdate::addStreamFrom(std::unique_ptr<StreamSource> source)
{
    if (!source) throw PdfError(PdfErrorKind::InvalidArgument, "a stream needs a source of its data");
    QPDFObjectHandle dict = newIndirect(QPDFObjectHandle::newDictionary());
    entries_[dict.getObjGen()] = Entry{dict, {}, false, std::move(source)};
    return dict;
}

QPDFObjectHandle IncrementalUpdate::addStream(std::string data)
{
    class Bytes final : public StreamSource {
    public:
        explicit Bytes(std::string data) : data_(std::move(data)) {}
        std::uint64_t size() const override { return data_.size(); }
        void copyTo(const ByteSink& sink) const override { sink(bytesOf(data_)); }

    private:
        std::string data_;
    };
    return addStreamFrom(std::make_unique<Bytes>(std::move(data)));
}

QPDFObjGen IncrementalUpdate::reserve()
{
    // Not null: qpdf drops dictionary entries whose value resolves to null,
    // and references to this object must survive until its body is written.
    QPDFObjectHandle placeholder = newIndirect(QPDFObjectHandle::newDictionary());
    entries_[placeholder.getObjGen()] = Entry{placeholder, {}, true, nullptr};
    return placeholder.getObjGen();
}

void IncrementalUpdate::setBody(QPDFObjGen object, std::string body)
{
    setBody(object, RawBody{std::move(body), 0, 0, {}});
}

void IncrementalUpdate::setBody(QPDFObjGen object, RawBody body)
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
    entries_.try_emplace(object.getObjGen(), Entry{object, {}, false, nullptr});
}

std::string IncrementalUpdate::literal(QPDFObjGen object, QPDFObjectHandle value) const
{
    if (value.isIndirect()) return value.unparse();
    return written(value, object).unparseResolved();
}

QPDFObjectHandle IncrementalUpdate::written(QPDFObjectHandle value, QPDFObjGen id) const
{
    return encryption_ ? encryption_->encryptStrings(value, id) : value;
}

UpdateBytes IncrementalUpdate::serialize()
{
    UpdateBytes out;
    out.start = document_.size();
    std::string& b = out.text;
    Emitter emitter(
        [&](std::span<const unsigned char> bytes) {
            b.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        },
        [&](std::uint64_t at, std::uint64_t count, unsigned char filler) {
            out.runs.push_back(ByteRun{static_cast<std::size_t>(at), static_cast<std::size_t>(count), filler});
        });
    emit(emitter, &out.bodies);
    return out;
}

void IncrementalUpdate::emit(Emitter& out, std::map<QPDFObjGen, std::size_t>* bodies)
{
    if (entries_.empty()) throw PdfError(PdfErrorKind::InvalidArgument, "the update changes nothing");
    QPDF& qpdf = document_.qpdf();
    checkNumbers();
    const std::uint64_t start = document_.size();
    QPDFObjectHandle trailer = qpdf.getTrailer();
    // An update keeps the document's first identifier; one derived from the
    // update is given to a document without it.
    QPDFObjectHandle fileId = trailer.getKey("/ID");
    const bool keepsFirstId =
        fileId.isArray() && fileId.getArrayNItems() == 2 && fileId.getArrayItem(0).isString();
    QPDFObjectHandle encrypt = trailer.getKey("/Encrypt");
    if (encryption_ && !keepsFirstId && encryption_->keyUsesFileId()) {
        // The key of this encryption is derived from the first identifier:
        // a new one would make the document unreadable.
        throw PdfError(PdfErrorKind::Damaged, "the encrypted document has no file identifier for its key");
    }
    out.begin(start, !keepsFirstId);

    // The update starts on a line of its own.
    bool endsWithEol = false;
    document_.readBase(start - 1, 1, [&](std::span<const unsigned char> last) {
        endsWithEol = last[0] == '\n' || last[0] == '\r';
    });
    if (!endsWithEol) out.put("\n");

    XRef xref;
    for (auto& [id, entry] : entries_) {
        xref[id.getObj()] = {start + out.offset(), id.getGen()};
        out.put(std::to_string(id.getObj()) + " " + std::to_string(id.getGen()) + " obj\n");
        if (bodies != nullptr) (*bodies)[id] = out.offset();
        emitBody(out, id, entry);
        out.put("\nendobj\n");
    }

    std::string common;
    QPDFObjectHandle root = trailer.getKey("/Root");
    if (!root.isIndirect()) throw PdfError(PdfErrorKind::Damaged, "the trailer names no catalog");
    common += " /Root " + root.unparse();
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (info.isIndirect()) common += " /Info " + info.unparse();
    const std::string firstId = keepsFirstId ? fileId.getArrayItem(0).unparseBinary() : out.firstId();
    common += " /ID [" + firstId + " " + out.updateId() + "]";
    if (encryption_) common += " /Encrypt " + (encrypt.isIndirect() ? encrypt.unparse() : encrypt.unparseResolved());
    common += " /Prev " + std::to_string(document_.lastXRefOffset());

    long long size = 0;
    QPDFObjectHandle oldSize = trailer.getKey("/Size");
    if (oldSize.isInteger()) size = oldSize.getIntValue();

    const std::uint64_t xrefOffset = start + out.offset();
    if (document_.xrefKind() == XRefKind::Table) {
        if (xrefOffset > kMaxTableOffset) {
            throw PdfError(PdfErrorKind::TooLarge, "the update's offsets do not fit a cross-reference table");
        }
        out.put(xrefTable(xref, size, common, xrefOffset));
    } else {
        if (xrefStream_.getObj() == 0) {
            xrefStream_ = newIndirect(QPDFObjectHandle::newNull()).getObjGen();
        }
        if (xrefStream_.getObj() > kMaxObjectNumber) {
            throw PdfError(PdfErrorKind::ObjectLimit, "no object number left for the cross-reference stream");
        }
        xref[xrefStream_.getObj()] = {xrefOffset, 0};
        out.put(xrefStreamObject(xref, xrefStream_.getObj(), size, common, xrefOffset));
    }
    document_.checkIntact();
}

void IncrementalUpdate::emitBody(Emitter& out, const QPDFObjGen& id, Entry& entry)
{
    if (entry.raw) {
        const RawBody& body = entry.body;
        if (body.head.empty() && body.runLength == 0 && body.tail.empty()) {
            throw PdfError(PdfErrorKind::InvalidArgument, "object " + id.unparse(' ') + " has no body");
        }
        out.put(body.head);
        out.putRun(body.filler, body.runLength);
        out.put(body.tail);
    } else if (entry.source) {
        const std::shared_ptr<const StreamSource> source = entry.source;
        emitStream(out, id, entry.object.shallowCopy(), source->size(),
                   [&source](const ByteSink& sink) { source->copyTo(sink); });
    } else if (entry.object.isStream()) {
        std::shared_ptr<Buffer> data = entry.object.getRawStreamData();
        emitStream(out, id, entry.object.getDict().shallowCopy(), data->getSize(), [&data](const ByteSink& sink) {
            sink(std::span<const unsigned char>(data->getBuffer(), data->getSize()));
        });
    } else {
        out.put(written(entry.object, id).unparseResolved());
    }
}

void IncrementalUpdate::emitStream(Emitter& out, const QPDFObjGen& id, QPDFObjectHandle dict, std::uint64_t size,
                                   const std::function<void(const ByteSink&)>& data)
{
    const bool encrypt = encryption_ && encryption_->encryptsStream(dict);
    const std::uint64_t length = encrypt ? encryption_->streamSize(size) : size;
    dict.replaceKey("/Length", QPDFObjectHandle::newInteger(static_cast<long long>(length)));
    out.put(written(dict, id).unparseResolved() + "\nstream\n");
    const std::uint64_t dataAt = out.offset();
    std::uint64_t given = 0;
    const ByteSink put = [&out](std::span<const unsigned char> chunk) { out.put(chunk); };
    if (encrypt) {
        std::unique_ptr<StreamCipher> cipher = encryption_->streamCipher(id);
        data([&](std::span<const unsigned char> chunk) {
            given += chunk.size();
            cipher->update(chunk, put);
        });
        cipher->finish(put);
    } else {
        data([&](std::span<const unsigned char> chunk) {
            given += chunk.size();
            put(chunk);
        });
    }
    if (given != size || out.offset() - dataAt != length) {
        throw PdfError(PdfErrorKind::InvalidArgument,
                       "the data of object " + id.unparse(' ') + " is not of the size announced");
    }
    out.put("\nendstream");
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
    const ByteSink append = [&](std::span<const unsigned char> chunk) { output.append(chunk); };
    document.readBase(0, document.size(), append);
    update.feed(0, update.size(), append);
    output.commit();
}

void IncrementalUpdate::write(const std::filesystem::path& target)
{
    detail::OutputFile output(target);
    document_.readBase(0, document_.size(), [&](std::span<const unsigned char> chunk) { output.append(chunk); });
    std::string pending;
    pending.reserve(kWriteBuffer);
    const ByteSink buffered = [&](std::span<const unsigned char> bytes) {
        if (pending.size() + bytes.size() <= kWriteBuffer) {
            pending.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return;
        }
        output.append(pending);
        pending.clear();
        if (bytes.size() >= kWriteBuffer) {
            output.append(bytes);
        } else {
            pending.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
    };
    Emitter emitter(buffered, [&](std::uint64_t, std::uint64_t count, unsigned char filler) {
        feedRun(filler, count, buffered);
    });
    emit(emitter, nullptr);
    output.append(pending);
    output.commit();
}

} // namespace peltoapi::pdf
