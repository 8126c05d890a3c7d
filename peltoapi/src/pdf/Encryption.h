#pragma once
// The standard security handler of an encrypted document, for writing: the
// strings and streams of the objects an update writes are encrypted with the
// document's own key and methods, so that the update reads as the rest of
// the document does (per object key for RC4 and AES-128, the file key for
// AES-256).
//
// Left as they are, as the format demands: the /Contents string of a
// signature dictionary (its byte range leaves it out, and a reader takes it
// as it stands), the trailer and its /ID, cross-reference streams, and
// metadata streams of a document that does not encrypt its metadata.
//
// AES data starts with a random initialisation vector, so that an update of
// an AES-encrypted document is not the same bytes twice; RC4 updates are.

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class QPDF;

namespace peltoapi::pdf {

// Receives bytes in order, in chunks.
using CipherSink = std::function<void(std::span<const unsigned char>)>;

// One method of the handler: for strings, or for streams.
enum class CipherMethod { None, Rc4, Aes128, Aes256 };

// Encrypts one object's stream data as it passes, in chunks.
class StreamCipher {
public:
    virtual ~StreamCipher() = default;
    virtual void update(std::span<const unsigned char> plain, const CipherSink& out) = 0;
    // Hands over what is held back (the last AES block with its padding).
    virtual void finish(const CipherSink& out) = 0;
};

class Encryption {
public:
    // The handler of `qpdf`'s document; nullptr when it is not encrypted.
    // Throws PdfError (Encrypted) for a handler this writer cannot apply
    // (another security handler, an unknown method).
    static std::unique_ptr<Encryption> of(QPDF& qpdf);

    // Throws PdfError (Encrypted, saying that the document's permissions
    // forbid it) unless the document's permissions allow a new signature
    // field to be added and signed.
    void requireSigningAllowed() const;

    CipherMethod stringMethod() const noexcept { return strings_; }
    CipherMethod streamMethod() const noexcept { return streams_; }

    // `plain` as the bytes of a string of object `id`.
    std::string encryptString(QPDFObjGen id, std::string_view plain) const;
    // A copy of the direct contents of `value` (an object of the update,
    // `id`) whose strings are encrypted: strings inside arrays and
    // dictionaries too, but not the objects it refers to, and not a
    // signature dictionary's /Contents.
    QPDFObjectHandle encryptStrings(QPDFObjectHandle value, QPDFObjGen id) const;

    // Whether the data of the stream with dictionary `dict` is encrypted
    // (not for metadata of a document that leaves its metadata clear).
    // Throws PdfError (InvalidArgument) for a stream that names a crypt
    // filter of its own, which this writer does not apply.
    bool encryptsStream(QPDFObjectHandle dict) const;
    // The length of `plainSize` bytes of stream data once encrypted.
    std::uint64_t streamSize(std::uint64_t plainSize) const;
    std::unique_ptr<StreamCipher> streamCipher(QPDFObjGen id) const;

    // Whether the key is derived from the document's first identifier
    // (revisions before 5), which an update must then keep.
    bool keyUsesFileId() const noexcept { return r_ < 5; }

    // The key (per object where the method wants it) that `method` uses for
    // object `id`.
    std::string keyFor(QPDFObjGen id, CipherMethod method) const;

private:
    Encryption() = default;

    std::string fileKey_;
    int v_ = 0;
    int r_ = 0;
    long long p_ = 0;
    bool encryptMetadata_ = true;
    CipherMethod strings_ = CipherMethod::None;
    CipherMethod streams_ = CipherMethod::None;
};

// Whether `dict` is a signature dictionary, whose /Contents is never
// encrypted.
bool isSignatureDictionary(QPDFObjectHandle dict);

} // namespace peltoapi::pdf
