/*
 * Encrypts the strings and streams of objects being written, under the key and methods the
 * document already uses. Encryption::of reads these settings once; after that, each string or
 * stream gets its key from keyFor and a new cipher from cipherFor, so no cipher state passes from
 * one to the next. The ciphers push their output into a sink as they go, and finish() must follow
 * the last update(), or AES data lacks its final block. For streams, a caller combines
 * encryptsStream, streamSize and streamCipher, which do not consult each other.
 */
#include "Encryption.h"

#include "Error.h"
#include "PdfError.h"
#include "peltoapi.h"

#include <peltoapi/ossl/Ossl.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoImpl.hh>
#include <qpdf/QPDFCryptoProvider.hh>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <climits>
#include <vector>

namespace peltoapi::pdf {

namespace {

constexpr std::size_t kAesBlock = 16;

CipherMethod methodOf(QPDF::encryption_method_e method)
{
    switch (method) {
    case QPDF::e_none: return CipherMethod::None;
    case QPDF::e_rc4: return CipherMethod::Rc4;
    case QPDF::e_aes: return CipherMethod::Aes128;
    case QPDF::e_aesv3: return CipherMethod::Aes256;
    case QPDF::e_unknown: break;
    }
    throw PdfError(PdfErrorKind::Encrypted, "the document is encrypted with a method this writer cannot apply");
}

// Bits count from 1, so bit 4 is read by shifting right by 3. A negative /P works as well, because
// the shift carries the sign down: -4 >> 3 is -1, whose lowest bit is 1.
bool bitSet(long long p, int bit) { return ((p >> (bit - 1)) & 1) != 0; }

class ClearCipher final : public StreamCipher {
public:
    // Hands on the caller's own bytes without a copy, so the sink sees the same memory.
    void update(std::span<const unsigned char> plain, const CipherSink& out) override
    {
        if (!plain.empty()) out(plain);
    }
    void finish(const CipherSink&) override {}
};

// RC4 from qpdf's crypto provider: OpenSSL 3 keeps RC4 in its legacy
// provider, which a process need not have; qpdf reads these documents with
// its own.
class Rc4Cipher final : public StreamCipher {
public:
    explicit Rc4Cipher(const std::string& key) : impl_(QPDFCryptoProvider::getImpl())
    {
        // The length is checked before RC4_init because it is cast to int there. A throw here also
        // means the destructor does not run, so RC4_finalize is only reached after RC4_init.
        if (key.empty() || key.size() > INT_MAX) throw PdfError(PdfErrorKind::Encrypted, "no RC4 key");
        impl_->RC4_init(reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()));
    }
    ~Rc4Cipher() override { impl_->RC4_finalize(); }
    // A copy would share impl_, and with it the running RC4 state, which both destructors would
    // then finalize.
    Rc4Cipher(const Rc4Cipher&) = delete;
    Rc4Cipher& operator=(const Rc4Cipher&) = delete;

    void update(std::span<const unsigned char> plain, const CipherSink& out) override
    {
        if (plain.empty()) return;
        // RC4 output is as long as its input. The buffer is overwritten by the next update, so a
        // sink must use or copy the bytes before it returns.
        buffer_.resize(plain.size());
        impl_->RC4_process(plain.data(), plain.size(), buffer_.data());
        out(buffer_);
    }
    void finish(const CipherSink&) override {}

private:
    std::shared_ptr<QPDFCryptoImpl> impl_;
    std::vector<unsigned char> buffer_;
};

// AES in CBC mode with PKCS #7 padding, the initialisation vector (random,
// as the format expects) in front of the data.
class AesCipher final : public StreamCipher {
public:
    explicit AesCipher(const std::string& key)
    {
        // The key length alone picks the cipher: 32 bytes for AES-256, 16 for AES-128. Other
        // lengths are refused.
        const char* name = key.size() == 32 ? "AES-256-CBC" : key.size() == 16 ? "AES-128-CBC" : nullptr;
        if (name == nullptr) throw PdfError(PdfErrorKind::Encrypted, "the document's AES key has no usable length");
        ossl::Ptr<EVP_CIPHER> cipher(EVP_CIPHER_fetch(nullptr, name, nullptr));
        context_.reset(EVP_CIPHER_CTX_new());
        if (RAND_bytes(iv_.data(), static_cast<int>(iv_.size())) != 1 || !cipher || !context_ ||
            EVP_EncryptInit_ex2(context_.get(), cipher.get(), reinterpret_cast<const unsigned char*>(key.data()),
                                iv_.data(), nullptr) != 1) {
            throw Error(PELTO_E_INTERNAL, "cannot start AES encryption: " + ossl::takeErrors());
        }
    }

    void update(std::span<const unsigned char> plain, const CipherSink& out) override
    {
        // The initialisation vector has to come before any ciphertext, and it goes out even when
        // `plain` is empty.
        start(out);
        std::size_t at = 0;
        while (at < plain.size()) {
            // EVP's lengths are int: pieces of at most 1 MiB.
            const std::size_t now = std::min<std::size_t>(plain.size() - at, 1024 * 1024);
            // One block more than the input, because bytes held back from an earlier call can come
            // out now. After 10 bytes nothing is written; 10 more give one block of 16 and leave 4
            // waiting.
            buffer_.resize(now + kAesBlock);
            int length = 0;
            if (EVP_EncryptUpdate(context_.get(), buffer_.data(), &length, plain.data() + at, static_cast<int>(now)) !=
                1) {
                throw Error(PELTO_E_INTERNAL, "AES encryption failed: " + ossl::takeErrors());
            }
            if (length > 0) out(std::span<const unsigned char>(buffer_.data(), static_cast<std::size_t>(length)));
            at += now;
        }
    }

    void finish(const CipherSink& out) override
    {
        // Covers a stream that had no update() at all: it still gets its vector, then one block of
        // padding, 32 bytes together, as streamSize(0) says.
        start(out);
        std::array<unsigned char, kAesBlock> last{};
        int length = 0;
        if (EVP_EncryptFinal_ex(context_.get(), last.data(), &length) != 1) {
            throw Error(PELTO_E_INTERNAL, "AES encryption failed: " + ossl::takeErrors());
        }
        if (length > 0) out(std::span<const unsigned char>(last.data(), static_cast<std::size_t>(length)));
    }

private:
    void start(const CipherSink& out)
    {
        if (started_) return;
        started_ = true;
        out(iv_);
    }

    ossl::Ptr<EVP_CIPHER_CTX> context_;
    std::array<unsigned char, kAesBlock> iv_{};
    std::vector<unsigned char> buffer_;
    bool started_ = false;
};

// Both AES methods share one class, which goes by the length of `key`, so `key` has to be the one
// keyFor gives for the same method. For None the key is ignored.
std::unique_ptr<StreamCipher> cipherFor(CipherMethod method, const std::string& key)
{
    switch (method) {
    case CipherMethod::None: return std::make_unique<ClearCipher>();
    case CipherMethod::Rc4: return std::make_unique<Rc4Cipher>(key);
    case CipherMethod::Aes128:
    case CipherMethod::Aes256: return std::make_unique<AesCipher>(key);
    }
    throw PdfError(PdfErrorKind::Encrypted, "unknown encryption method");
}

// /Filter may be one name or an array of names, so both forms are searched.
bool namesCryptFilter(QPDFObjectHandle filter)
{
    if (filter.isNameAndEquals("/Crypt")) return true;
    if (!filter.isArray()) return false;
    for (QPDFObjectHandle item : filter.aitems()) {
        if (item.isNameAndEquals("/Crypt")) return true;
    }
    return false;
}

} // namespace

// A dictionary without a telling /Type still counts when it has both /ByteRange and /Contents; one
// of the two is not enough.
bool isSignatureDictionary(QPDFObjectHandle dict)
{
    if (!dict.isDictionary()) return false;
    QPDFObjectHandle type = dict.getKey("/Type");
    return type.isNameAndEquals("/Sig") || type.isNameAndEquals("/DocTimeStamp") ||
           (dict.hasKey("/ByteRange") && dict.hasKey("/Contents"));
}

// Returns nullptr for a plain document, so callers must test the result before using it. An
// encrypted document whose settings cannot be applied ends in an exception, not in a half-filled
// object.
std::unique_ptr<Encryption> Encryption::of(QPDF& qpdf)
{
    if (!qpdf.isEncrypted()) return nullptr;
    int r = 0;
    int p = 0;
    int v = 0;
    QPDF::encryption_method_e stream = QPDF::e_unknown;
    QPDF::encryption_method_e string = QPDF::e_unknown;
    QPDF::encryption_method_e file = QPDF::e_unknown;
    qpdf.isEncrypted(r, p, v, stream, string, file);
    QPDFObjectHandle dict = qpdf.getTrailer().getKey("/Encrypt");
    if (!dict.isDictionary() || !dict.getKey("/Filter").isNameAndEquals("/Standard")) {
        throw PdfError(PdfErrorKind::Encrypted, "the document is encrypted by a security handler other than the standard one");
    }
    std::unique_ptr<Encryption> encryption(new Encryption());
    encryption->fileKey_ = qpdf.getEncryptionKey();
    encryption->v_ = v;
    encryption->r_ = r;
    encryption->p_ = p;
    QPDFObjectHandle metadata = dict.getKey("/EncryptMetadata");
    // Metadata counts as encrypted unless the entry is a boolean false; a missing entry or one of
    // another type means true.
    encryption->encryptMetadata_ = !metadata.isBool() || metadata.getBoolValue();
    // Crypt filters (and with them the methods qpdf names) come with
    // version 4; before, every string and stream is RC4.
    encryption->strings_ = v < 4 ? CipherMethod::Rc4 : methodOf(string);
    encryption->streams_ = v < 4 ? CipherMethod::Rc4 : methodOf(stream);
    if (encryption->fileKey_.empty()) throw PdfError(PdfErrorKind::Encrypted, "the document's key is not known");
    return encryption;
}

// Worked values: /P -12 has bit 4 clear but bit 6 set and passes. /P -44 clears both and throws,
// although its bit 9 is set.
void Encryption::requireSigningAllowed() const
{
    // The permission bits of /P, counted from 1 (ISO 32000, standard
    // security handler): bit 4 allows changes other than those of bits 6,
    // 9 and 11; bit 6 allows adding annotations and filling in form fields,
    // signature fields included (and, with bit 4, creating fields); bit 9
    // (revision 3 and later) allows filling in existing fields only. A
    // signature of this writer is a new signature field with its widget
    // annotation, filled in: bit 6 grants the annotation and the filling
    // in, bit 4 the change of the form. A document that sets either one
    // takes the signature; one that clears both forbids it, also with bit 9
    // set, since this writer never fills in a field that was there before.
    if (bitSet(p_, 4) || bitSet(p_, 6)) return;
    throw PdfError(PdfErrorKind::ChangesForbidden,
                   "the encrypted document's permissions forbid changes and filling in forms (/P " +
                       std::to_string(p_) + ")");
}

// For RC4 and AES-128 the object and generation numbers go into the key, so `id` must be the
// number under which the object is written, or a reader derives another key. AES-256 ignores `id`.
std::string Encryption::keyFor(QPDFObjGen id, CipherMethod method) const
{
    switch (method) {
    case CipherMethod::None: return {};
    case CipherMethod::Aes256: return fileKey_;
    case CipherMethod::Rc4:
    case CipherMethod::Aes128:
        return QPDF::compute_data_key(fileKey_, id.getObj(), id.getGen(), method == CipherMethod::Aes128, v_, r_);
    }
    return {};
}

// Each call starts a new cipher, so every AES string carries its own vector. Five characters
// become 32 bytes with AES (16 of vector, 16 of padded data) and stay five with RC4.
std::string Encryption::encryptString(QPDFObjGen id, std::string_view plain) const
{
    std::string out;
    auto cipher = cipherFor(strings_, keyFor(id, strings_));
    // Copies each chunk at once, as the ciphers reuse their buffers.
    const CipherSink append = [&out](std::span<const unsigned char> bytes) {
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    cipher->update(std::span(reinterpret_cast<const unsigned char*>(plain.data()), plain.size()), append);
    cipher->finish(append);
    return out;
}

// Builds new containers and leaves `value` in clear, so it must be given plain contents: a second
// pass would encrypt the strings twice. Nested direct values keep the same `id`, since they belong
// to the object that holds them. `value` itself may be indirect; references are kept only below
// it, which also stops the recursion from following cycles between objects.
QPDFObjectHandle Encryption::encryptStrings(QPDFObjectHandle value, QPDFObjGen id) const
{
    if (value.isString()) return QPDFObjectHandle::newString(encryptString(id, value.getStringValue()));
    if (value.isArray()) {
        QPDFObjectHandle out = QPDFObjectHandle::newArray();
        for (QPDFObjectHandle item : value.aitems()) {
            out.appendItem(item.isIndirect() ? item : encryptStrings(item, id));
        }
        return out;
    }
    if (value.isDictionary()) {
        const bool signature = isSignatureDictionary(value);
        QPDFObjectHandle out = QPDFObjectHandle::newDictionary();
        for (auto& [key, item] : value.ditems()) {
            // Tested per dictionary: a /Contents string in one that is not a signature, such as an
            // annotation's text, is encrypted like other strings.
            const bool keep = item.isIndirect() || (signature && key == "/Contents");
            out.replaceKey(key, keep ? item : encryptStrings(item, id));
        }
        return out;
    }
    return value.isIndirect() ? value : value.shallowCopy();
}

bool Encryption::encryptsStream(QPDFObjectHandle dict) const
{
    // Comes before the check for None, so such a stream is refused even where the document leaves
    // its streams in clear.
    if (namesCryptFilter(dict.getKey("/Filter"))) {
        throw PdfError(PdfErrorKind::InvalidArgument,
                       "a stream with a crypt filter of its own cannot be written into an encrypted document");
    }
    if (streams_ == CipherMethod::None) return false;
    return encryptMetadata_ || !dict.getKey("/Type").isNameAndEquals("/Metadata");
}

// Has to agree with what AesCipher emits: a vector, then the data padded up to the next full
// block, with a whole extra block when it already fits. 100 bytes give 16 + 7 * 16 = 128, and 32
// bytes give 16 + 3 * 16 = 64. An exempt metadata stream is not considered here; its length stays
// the plain one.
std::uint64_t Encryption::streamSize(std::uint64_t plainSize) const
{
    if (streams_ == CipherMethod::Aes128 || streams_ == CipherMethod::Aes256) {
        return kAesBlock + (plainSize / kAesBlock + 1) * kAesBlock;
    }
    return plainSize;
}

// One cipher serves one stream. Ask encryptsStream first, since this hands out an encrypting
// cipher for exempt metadata too.
std::unique_ptr<StreamCipher> Encryption::streamCipher(QPDFObjGen id) const
{
    return cipherFor(streams_, keyFor(id, streams_));
}

} // namespace peltoapi::pdf
