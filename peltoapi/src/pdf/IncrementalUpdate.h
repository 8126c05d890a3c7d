#pragma once
// An incremental update of a PdfDocument: the new and changed objects,
// appended after the document's bytes with a cross-reference section of the
// kind the document's last one has (a table, or a cross-reference stream).
//
// Changes are made on the document's qpdf objects; this class is told which
// objects are new (add, reserve) and which existing ones changed
// (markChanged). Objects that live in object streams are written out as
// plain objects of the update. The update is deterministic: the same
// document and the same changes give the same bytes (object numbers follow
// from the document, and the file identifier is derived from the content),
// except in a document encrypted with AES, whose data starts with random
// initialisation vectors.
//
// In an encrypted document every object the update writes is encrypted as
// the standard security handler requires (see Encryption.h): the strings
// and streams of objects given to add(), addStreamFrom() and markChanged()
// without further ado, those of reserved bodies by their writer through
// literal(). The trailer keeps /Encrypt and the first /ID.
//
// An update is either made in memory (serialize, for signatures, whose
// positions must be known before anything is written) or written straight
// to its file (write), which holds no more than one chunk of a stream's data
// at a time: the way to embed large files.

#include "Encryption.h"
#include "PdfDocument.h"

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace peltoapi::pdf {

// A stretch of one repeated byte in an update (a placeholder), kept as its
// length rather than as text.
struct ByteRun {
    std::size_t at = 0; // offset within the update
    std::size_t length = 0;
    unsigned char filler = 0;
};

// The bytes to append after the base, and where each object's body starts.
// Offsets are within the update (0 is its first byte).
struct UpdateBytes {
    // The update without its runs: each run of `runs` (in order) stands
    // between the text before and after it.
    std::string text;
    std::vector<ByteRun> runs;
    // Offset of the update's first byte in the complete file (the base's size).
    std::uint64_t start = 0;
    // Offset of each object's body (the text after "N G obj\n").
    std::map<QPDFObjGen, std::size_t> bodies;

    std::uint64_t size() const noexcept;
    // Offset within `text` of the update's byte at `offset`, which must not
    // lie in a run.
    std::size_t textOffset(std::size_t offset) const noexcept;
    // Hands the update's bytes from `from` up to `to` to `sink`, in order and
    // in chunks.
    void feed(std::size_t from, std::size_t to, const ByteSink& sink) const;
};

// The body of a reserved object: `head`, `runLength` copies of `filler`,
// then `tail`.
struct RawBody {
    std::string head;
    std::size_t runLength = 0;
    unsigned char filler = 0;
    std::string tail;
};

// Hands `count` copies of `filler` to `sink` in chunks.
void feedRun(unsigned char filler, std::uint64_t count, const ByteSink& sink);

// The data of a stream that is copied into the update when it is written,
// never held by the update.
class StreamSource {
public:
    virtual ~StreamSource() = default;
    // The number of bytes copyTo() hands over; fixed for the source's life.
    virtual std::uint64_t size() const = 0;
    // Hands exactly size() bytes to `sink`, in order and in chunks; may be
    // called more than once, with the same bytes each time. Throws PdfError
    // when it cannot (the update is then not written).
    virtual void copyTo(const ByteSink& sink) const = 0;
};

class IncrementalUpdate {
public:
    // `document` must outlive this object and takes no other update (see
    // PdfDocument::claimForUpdate). Throws PdfError (Encrypted) for an
    // encryption this writer cannot apply.
    explicit IncrementalUpdate(PdfDocument& document);

    PdfDocument& document() noexcept { return document_; }
    // The document's security handler; nullptr when it is not encrypted.
    const Encryption* encryption() const noexcept { return encryption_.get(); }

    // A new object: a direct object is made indirect under the update's next
    // free number (numbers start at the trailer's /Size or one past the
    // highest number of the cross-reference data, whichever is greater, so
    // that no object of the document is read for them); an indirect one
    // made by the document's qpdf since open (a new stream) is taken as it
    // is. Returns the indirect handle.
    QPDFObjectHandle add(QPDFObjectHandle object);
    // A new stream whose data `source` gives when the update is written.
    // Returns the indirect dictionary that is written as the stream's
    // dictionary (the caller fills it; /Length is set from the source's size
    // on writing): a reference to it is a reference to the stream. It is no
    // stream to qpdf, whose stream operations it does not support.
    QPDFObjectHandle addStreamFrom(std::unique_ptr<StreamSource> source);
    // The same for a stream of `data` as it stands (the caller names its
    // filter in the dictionary). Unlike a stream qpdf makes, it takes the
    // update's next number without qpdf reading the document.
    QPDFObjectHandle addStream(std::string data);
    // A new object number whose body the caller gives as text (setBody).
    QPDFObjGen reserve();
    // The serialised body of a reserved object, written as it stands: its
    // strings must come from literal().
    void setBody(QPDFObjGen object, std::string body);
    void setBody(QPDFObjGen object, RawBody body);
    // An existing object that was changed in place, or one qpdf made while
    // changing others (a name tree's new node).
    void markChanged(QPDFObjectHandle object);
    // The text of the direct `value` as it stands in the body of object
    // `object`: with its strings encrypted in an encrypted document.
    std::string literal(QPDFObjGen object, QPDFObjectHandle value) const;

    // The update section: the objects in the order of their numbers, the
    // cross-reference section and the trailer (with /Prev, /Size, /Root,
    // /Info, /ID and /Encrypt). Throws PdfError (Damaged) when qpdf had to
    // rebuild the document meanwhile or an encrypted document whose key
    // depends on it has no file identifier, (InvalidArgument) for a reserved object
    // without a body, (ObjectLimit) when the document's object numbers leave
    // no room for the update's objects, (TooLarge) when an offset does not
    // fit a cross-reference table.
    UpdateBytes serialize();

    // Writes the base followed by `update` to `target` (which may be the
    // input: the file is replaced atomically once it is complete).
    static void write(const PdfDocument& document, const UpdateBytes& update,
                      const std::filesystem::path& target);

    // Writes the base followed by the update to `target` as serialize()
    // would make it (the same bytes), as it is made: the update's text is
    // written in pieces and the data of streams from a StreamSource is
    // copied in chunks. `target` is replaced atomically once everything is
    // written; on any failure (those of serialize(), OutputWrite, InputOpen,
    // and those of a source) it stays as it was.
    void write(const std::filesystem::path& target);

private:
    class Emitter;
    // Hands the update section to `out`, in order; records where each
    // object's body starts in `bodies` when it is given.
    void emit(Emitter& out, std::map<QPDFObjGen, std::size_t>* bodies);

    // Throws PdfError (ObjectLimit) when an object number of the update is
    // beyond what the trailer's /Size can count.
    void checkNumbers() const;
    // `object` (direct) made the update's next new object; PdfError
    // (ObjectLimit) when no number is left.
    QPDFObjectHandle newIndirect(QPDFObjectHandle object);
    // The next number newIndirect gives; 0 until the first is given.
    long long nextNumber_ = 0;

    struct Entry {
        QPDFObjectHandle object;
        RawBody body; // for reserved objects
        bool raw = false;
        std::shared_ptr<const StreamSource> source; // for streams written from a source
    };
    // Hands the body of one object (between "obj" and "endobj") to `out`.
    void emitBody(Emitter& out, const QPDFObjGen& id, Entry& entry);
    // `value` (the contents of object `id`) as it is written.
    QPDFObjectHandle written(QPDFObjectHandle value, QPDFObjGen id) const;
    // Hands `data` (of the stream object `id` with dictionary `dict`, which
    // gets its /Length) to `out` after the dictionary, encrypted when it
    // must be.
    void emitStream(Emitter& out, const QPDFObjGen& id, QPDFObjectHandle dict, std::uint64_t size,
                    const std::function<void(const ByteSink&)>& data);

    PdfDocument& document_;
    std::unique_ptr<Encryption> encryption_;
    std::map<QPDFObjGen, Entry> entries_;
    QPDFObjGen xrefStream_;
};

} // namespace peltoapi::pdf
