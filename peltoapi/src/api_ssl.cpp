// Entry points of the reader-side library (libpeltoapissl.so): card
// readers, card certificates and card sessions over the PKCS#11 module of
// the settings (card/Cards.h), and the card signing calls. These go through
// the one path of every signing call (SigningCall.h) with the card
// session's key (card/CardKey.h), so they make the same formats through the
// same code as the store side. Functions that the caller reads as a yes/no
// or a count answer "no" where they stay unsupported.
//
// A signing call that finds the token, its reader or the session gone
// answers PELTO_E_READER_LOST (-24), leaves no output and leaves the
// session lost: later calls on it answer -24 too, and the caller opens a
// new one once the token answers again. A NULL session is -24 as well (the
// caller's recovery goes on); a closed or foreign handle is
// PELTO_E_NO_SESSION, a session of another certificate than the handle's
// PELTO_E_SESSION_MISMATCH.

#include "EntryPoint.h"

#include "TimestampCalls.h"
#include "TsaAddress.h"
#include "card/CardKey.h"
#include "card/Cards.h"
#include "verify/Trust.h"

#include <peltoapi/ossl/Ossl.h>
#include <peltoapi/store/CertFields.h>

#include <openssl/x509.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace card = peltoapi::card;
namespace store = peltoapi::store;
namespace ossl = peltoapi::ossl;

namespace {

int notSupported() noexcept { return PELTO_E_NOT_SUPPORTED; }

// The module of this call's settings; nullptr with *code PELTO_OK when the
// settings name none.
std::shared_ptr<card::Module> moduleOfCall(const char* entry, int* code)
{
    auto settings = callSettings(entry);
    if (!settings) {
        *code = PELTO_E_CONFIG;
        return nullptr;
    }
    return card::configuredModule(entry, *settings, code);
}

// The module of a call that needs a reader: PELTO_E_NO_READER without one.
std::shared_ptr<card::Module> requiredModule(const char* entry)
{
    int code = PELTO_OK;
    auto module = moduleOfCall(entry, &code);
    if (module) return module;
    // A failure of its own, such as PELTO_E_CONFIG, wins over PELTO_E_NO_READER, which is left for
    // settings that name no module.
    throw peltoapi::Error(code != PELTO_OK ? code : PELTO_E_NO_READER, "no PKCS#11 module is configured");
}

// Reader names handed out: they live as long as the library.
const char* keepText(std::string text)
{
    // Mutex and set are created once and never deleted, so no destructor at exit can take away a
    // name that the caller still holds.
    static std::mutex* const mutex = new std::mutex;
    static std::set<std::string>* const texts = new std::set<std::string>;
    std::lock_guard lock(*mutex);
    // A std::set never moves its elements, so the pointer outlasts later inserts. A name seen
    // before yields the element already there: asking again for a reader keeps no second copy and
    // gives the same pointer.
    return texts->insert(std::move(text)).first->c_str();
}

// A card certificate handle of GetCertX509: it owns the certificate's DER
// and is only ever looked up, so that a freed or foreign handle is refused.
struct CertHandle {
    card::CardCertificate certificate;
    ossl::Ptr<X509> x509;
};

// The handle given to the caller is the address of the CertHandle object, used as a map key. A
// value from the caller is compared with the keys and never dereferenced before it is found, so
// NULL or an unknown pointer simply misses. One mutex guards the map and the objects in it.
class CertHandles {
public:
    void* add(card::CardCertificate certificate)
    {
        auto handle = std::make_unique<CertHandle>();
        // d2i_X509 moves the pointer it is given past what it read, hence a separate variable.
        const unsigned char* p = certificate.der.data();
        handle->x509.reset(d2i_X509(nullptr, &p, static_cast<long>(certificate.der.size())));
        // A failed parse leaves entries in the thread's OpenSSL error queue, where a later call
        // could take them for its own.
        ossl::clearErrors();
        if (!handle->x509) return nullptr;
        handle->certificate = std::move(certificate);
        // Taken before the move into the map, which leaves `handle` empty.
        void* key = handle.get();
        std::lock_guard lock(mutex_);
        live_.emplace(key, std::move(handle));
        return key;
    }

    // Runs `body` on the live handle under the lock; false for any other
    // value.
    template <class Body>
    bool with(void* handle, Body&& body)
    {
        std::lock_guard lock(mutex_);
        auto it = live_.find(handle);
        if (it == live_.end()) return false;
        // The lock is held while the body runs, so no other thread can free the handle meanwhile.
        // The mutex is not recursive: a body must not call add, with or remove.
        body(*it->second);
        return true;
    }

    void remove(void* handle)
    {
        // Declared before the lock, so destroyed after it: the certificate is freed once the mutex
        // is released again.
        std::unique_ptr<CertHandle> gone;
        std::lock_guard lock(mutex_);
        auto it = live_.find(handle);
        if (it == live_.end()) return;
        gone = std::move(it->second);
        live_.erase(it);
    }

private:
    std::mutex mutex_;
    std::map<void*, std::unique_ptr<CertHandle>> live_;
};

CertHandles& certHandles()
{
    // Never deleted, so handles can still be looked up or freed while the process shuts down.
    static CertHandles* const instance = new CertHandles;
    return *instance;
}

using CardSessions = peltoapi::detail::HandleRegistry<card::CardSession>;

// The certificate of a card certificate handle; PELTO_E_CERT_NOT_FOUND for
// a freed or foreign handle.
ossl::Ptr<X509> certificateOfHandle(void* cert)
{
    ossl::Ptr<X509> certificate;
    certHandles().with(cert, [&](const CertHandle& h) {
        // The extra reference makes the result independent of the handle: FreeCertX509 on another
        // thread cannot end it during use. If no reference is gained, the pointer stays empty and
        // the call fails like one with an unknown handle.
        if (X509_up_ref(h.x509.get()) == 1) certificate.reset(h.x509.get());
    });
    if (!certificate) throw peltoapi::Error(PELTO_E_CERT_NOT_FOUND, "no card certificate of this handle");
    return certificate;
}

// The key of a card signing call: the card session `handle` of the
// certificate of handle `cert`.
peltoapi::detail::KeyOfCall cardSessionKey(void* cert, PELTO_SESSION handle)
{
    // The lambda is only made here and runs inside signingCall, which supplies the settings; both
    // handles are therefore captured by value.
    return [cert, handle](const char*,
                          const peltoapi::settings::Settings& settings) -> std::unique_ptr<cms::SignatureKey> {
        if (handle == nullptr) {
            throw peltoapi::Error(PELTO_E_READER_LOST, "no session: in card mode the card counts as gone");
        }
        auto session = CardSessions::instance().find(handle);
        if (!session) throw peltoapi::Error(PELTO_E_NO_SESSION, "no open card session");
        // Asked before the certificate is compared, so a lost session answers PELTO_E_READER_LOST
        // even when `cert` has been freed or belongs to another card.
        if (session->lost()) {
            throw peltoapi::Error(PELTO_E_READER_LOST, "the token of this session was gone before; open a new one");
        }
        std::vector<unsigned char> der;
        // The bytes are copied out so that the comparison and the work with the trust folder run
        // without the handle lock.
        if (!certHandles().with(cert, [&](const CertHandle& h) { der = h.certificate.der; })) {
            throw peltoapi::Error(PELTO_E_CERT_NOT_FOUND, "no card certificate of this handle");
        }
        // Certificates are compared by content, not by handle: a copy from GetCertX509Dup or a
        // second GetCertX509 of the same certificate fits the session too.
        if (der != session->certificate().der) {
            throw peltoapi::Error(PELTO_E_SESSION_MISMATCH,
                                  "the session belongs to card certificate " + session->certificate().idHex);
        }
        // A card often holds its own certificate alone: the trust folder's
        // certificates complete the chain the signature carries.
        const peltoapi::verify::TrustStore trust(settings.trustFolder);
        // These pointers are borrowed from `trust`, which ends with this lambda; the key has to
        // take references of its own to what it keeps beyond its constructor.
        std::vector<X509*> known;
        const STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(trust.get());
        for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
            // The store can hold CRLs as well; for those the call gives nullptr and they are left
            // out.
            if (X509* c = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i))) known.push_back(c);
        }
        return std::make_unique<card::CardSignatureKey>(std::move(session), known);
    };
}

int signCardCms(const char* entry, const char* in, const char* out, void* cert, PELTO_SESSION session, int hash,
                cms::CmsFileKind kind)
{
    return signingCall(entry, in, out, hash, cardSessionKey(cert, session),
                       [kind](const SigningCall& call) { return signCmsFile(call, kind); });
}

int signCardPdf(const char* entry, const char* in, const char* out, void* cert, PELTO_SESSION session, int hash,
                const SignatureTexts& texts, const VisibleSignature* visible)
{
    CallForm form;
    if (visible != nullptr) {
        // The capture copies the pointer, not the structure, so `visible` has to outlive
        // signingCall; the entry points keep it in their own frame. An invisible signature has no
        // records and gets no check.
        form.checkArguments = [=] { return checkRecords(entry, visible->recs, visible->nrecs); };
    }
    return signingCall(entry, in, out, hash, cardSessionKey(cert, session),
                       [&](const SigningCall& call) { return signPdfFile(call, texts, visible); }, form);
}

PELTO_SESSION openCardSession(const char* entry, int reader, int index, const char* certId, const char* pin)
{
    PELTO_SESSION handle = nullptr;
    const int rc = guarded(entry, [&] {
        auto module = requiredModule(entry);
        const card::Reader chosen = card::readerAt(*module, reader);
        // A null `certId` becomes empty text, while a null `pin` is passed on as it is, since it
        // stands for entry at the PIN pad.
        auto session = card::openSession(module, chosen, index, certId != nullptr ? certId : "", pin);
        // The text is built before the session moves into the registry, after which `session` is
        // empty. It tells that the PIN pad was used but never contains a PIN.
        const std::string opened = "session opened on reader " + std::to_string(reader) + " ('" + chosen.name +
                                   "'), certificate " + session->certificate().idHex +
                                   (pin == nullptr ? " at the PIN pad" : "");
        handle = CardSessions::instance().add(std::move(session));
        trace(kTraceInfo, entry, opened);
        return PELTO_OK;
    });
    traceResult(entry, "", rc);
    return rc == PELTO_OK ? handle : nullptr;
}

// The token flags of reader `reader`; 0 when there is none.
CK_FLAGS tokenFlags(const char* entry, int reader, bool* present)
{
    CK_FLAGS flags = 0;
    *present = false;
    // The code from guarded is dropped and `present` takes its place: 0 is also the flags value of
    // a token with no flag set, so the flags alone cannot tell whether a reader was found.
    guarded(entry, [&] {
        auto module = requiredModule(entry);
        flags = card::readerAt(*module, reader).tokenFlags;
        *present = true;
        return PELTO_OK;
    });
    return flags;
}

} // namespace

extern "C" {

// --- readers and card certificates ---------------------------------------------

int GetNumReadersSSL(void)
{
    const int rc = guarded("GetNumReadersSSL", [] {
        int code = PELTO_OK;
        auto module = moduleOfCall("GetNumReadersSSL", &code);
        // Where the settings name no module the answer is PELTO_OK and not the PELTO_E_NO_READER
        // of requiredModule: asking for the number of readers is no failure then.
        if (!module) return code;
        return static_cast<int>(card::listReaders(*module).size());
    });
    traceResult("GetNumReadersSSL", "readers", rc);
    return rc;
}

const char* GetReaderNameSSL(int reader)
{
    const char* name = nullptr;
    guarded("GetReaderNameSSL", [&] {
        auto module = requiredModule("GetReaderNameSSL");
        // The name is copied into lasting storage because the reader it comes from ends with this
        // body. The caller must not free it.
        name = keepText(card::readerAt(*module, reader).name);
        return PELTO_OK;
    });
    return name;
}

int GetMaxReadersSSL(void)
{
    return guarded("GetMaxReadersSSL", [] {
        int code = PELTO_OK;
        auto module = moduleOfCall("GetMaxReadersSSL", &code);
        if (!module) return code;
        int slots = 0;
        card::listReaders(*module, &slots);
        return slots;
    });
}

int GetNumCertSSL(int reader)
{
    const int rc = guarded("GetNumCertSSL", [&] {
        auto module = requiredModule("GetNumCertSSL");
        // GetCertX509 lists the certificates in the same way, so its `index` runs from 0 to this
        // count less one. Both read the list anew, and a card changed in between can shift it.
        const auto certificates = card::listCertificates(*module, card::readerAt(*module, reader));
        return static_cast<int>(certificates.size());
    });
    traceResult("GetNumCertSSL", "certificates", rc);
    return rc;
}

// On success the caller owns the handle and ends it with FreeCertX509; the signing calls take it
// as `cert`. `id` needs PELTO_CARD_CERTID_CAPACITY bytes and is emptied first, so after a failure
// it holds no stale text.
void* GetCertX509(int reader, int index, char* id)
{
    writeEmpty(id, nullptr);
    void* handle = nullptr;
    const int rc = guarded("GetCertX509", [&] {
        auto module = requiredModule("GetCertX509");
        auto certificates = card::listCertificates(*module, card::readerAt(*module, reader));
        if (index < 0 || static_cast<std::size_t>(index) >= certificates.size()) return PELTO_E_CERT_NOT_FOUND;
        card::CardCertificate& chosen = certificates[static_cast<std::size_t>(index)];
        // Copied before `chosen` is moved away, as the id is written only once the handle exists.
        const std::string idHex = chosen.idHex;
        handle = certHandles().add(std::move(chosen));
        if (handle == nullptr) return PELTO_E_DAMAGED;
        writeText(id, PELTO_CARD_CERTID_CAPACITY, idHex, nullptr);
        return PELTO_OK;
    });
    traceResult("GetCertX509", "", rc);
    return handle;
}

int GetCertFieldX509(void* cert, const char* key, char* buf, int* len)
{
    writeEmpty(buf, len);
    const int rc = guarded("GetCertFieldX509", [&] {
        if (key == nullptr || buf == nullptr) return PELTO_E_INVALID_ARGUMENT;
        // This code stands unless the body replaces it, so a freed handle and an unknown key
        // answer alike.
        int code = PELTO_E_INVALID_ARGUMENT;
        certHandles().with(cert, [&](const CertHandle& h) {
            auto value = store::certField(h.x509.get(), h.certificate.label, key);
            if (!value) return;
            writeText(buf, PELTO_SSL_CERTFIELD_CAPACITY, *value, len);
            code = PELTO_OK;
        });
        return code;
    });
    // Clears again, in case the call failed after something had been written.
    if (rc != PELTO_OK) writeEmpty(buf, len);
    return rc;
}

void FreeCertX509(void* cert)
{
    guarded("FreeCertX509", [&] {
        // A value that is not in the map, such as NULL, is ignored. A pointer obtained from
        // GetCertX509Raw ends with its handle.
        certHandles().remove(cert);
        return PELTO_OK;
    });
}

void* GetCertX509Dup(void* cert)
{
    void* copy = nullptr;
    guarded("GetCertX509Dup", [&] {
        card::CardCertificate certificate;
        // The copy is made under the lock and added after it is released, since add takes the same
        // mutex. The new handle has its own DER and X509: original and copy are freed separately,
        // in either order.
        if (!certHandles().with(cert, [&](const CertHandle& h) { certificate = h.certificate; })) {
            return PELTO_E_INVALID_ARGUMENT;
        }
        copy = certHandles().add(std::move(certificate));
        return PELTO_OK;
    });
    return copy;
}

int GetCertX509RawLength(void* cert)
{
    int length = 0;
    guarded("GetCertX509RawLength", [&] {
        certHandles().with(cert, [&](const CertHandle& h) {
            // Capped so that the cast to int cannot overflow; an unknown handle leaves the length
            // at 0.
            length = static_cast<int>(std::min<std::size_t>(h.certificate.der.size(), INT32_MAX));
        });
        return PELTO_OK;
    });
    return length;
}

const unsigned char* GetCertX509Raw(void* cert)
{
    const unsigned char* der = nullptr;
    guarded("GetCertX509Raw", [&] {
        // The pointer leads into the handle's own DER and is used after the lock is gone. It holds
        // until FreeCertX509 on this handle, and its length comes from GetCertX509RawLength.
        certHandles().with(cert, [&](const CertHandle& h) { der = h.certificate.der.data(); });
        return PELTO_OK;
    });
    return der;
}

int GetCertFieldSSL(int, int, const char*, char* buf, int* len)
{
    writeEmpty(buf, len);
    return notSupported();
}

int GetCertInfoSSL(int, int, char* buf, int size)
{
    if (buf != nullptr && size > 0) buf[0] = '\0';
    return notSupported();
}

// --- sessions, signing and time stamps -----------------------------------------------

PELTO_SESSION OpenSignSessionWithPINSSL(int reader, int slot, const char* certId, void*, void*, const char* pin)
{
    // What is called `slot` goes on as the certificate `index` of openCardSession; the reader is
    // chosen by `reader` alone.
    return openCardSession("OpenSignSessionWithPINSSL", reader, slot, certId, pin);
}

PELTO_SESSION OpenSignSessionSSL(int reader, int slot, const char* certId, void*, void*, const char* pin)
{
    return openCardSession("OpenSignSessionSSL", reader, slot, certId, pin);
}

int CloseSignSessionSSL(PELTO_SESSION session)
{
    const int rc = guarded("CloseSignSessionSSL", [&] {
        // Unlike in the signing calls, NULL is PELTO_E_NO_SESSION here and not
        // PELTO_E_READER_LOST: there is no session to recover.
        if (session == nullptr) return PELTO_E_NO_SESSION;
        return CardSessions::instance().close(session) ? PELTO_OK : PELTO_E_NO_SESSION;
    });
    traceResult("CloseSignSessionSSL", "", rc);
    return rc;
}

int SignPDFDocumentSSL2008(const char* in, const char* out, const char* reason, const char* location,
                           const char* signer, void*, void* cert, PELTO_SESSION session, int hash)
{
    const SignatureTexts texts = signatureTexts(signer, reason, location);
    return signCardPdf("SignPDFDocumentSSL2008", in, out, cert, session, hash, texts, nullptr);
}

int SignPDFDocumentVisibleSSL2008(const char* in, const char* out, int page, int anchor, int x, int y, int width,
                                  int height, void*, const char* reason, const char* location, const char* signer,
                                  void*, void* cert, PELTO_SESSION session, int, int bgPresent, const char* bgImage,
                                  const PeltoFormFieldRecord* recs, int nrecs, int hash)
{
    const SignatureTexts texts = signatureTexts(signer, reason, location);
    const VisibleSignature visible{page, anchor, x, y, width, height, bgPresent, bgImage, recs, nrecs};
    return signCardPdf("SignPDFDocumentVisibleSSL2008", in, out, cert, session, hash, texts, &visible);
}

int SignTIFFDocumentSSL(const char* in, const char* out, void*, void* cert, PELTO_SESSION session, int hash)
{
    return signingCall("SignTIFFDocumentSSL", in, out, hash, cardSessionKey(cert, session), signTiffFile);
}

int SignDocumentEnvelopedSSL2008(const char* in, const char* out, void* cert, PELTO_SESSION session, int hash)
{
    return signCardCms("SignDocumentEnvelopedSSL2008", in, out, cert, session, hash, cms::CmsFileKind::Enveloping);
}

int SignDocumentDetachedSSL2008(const char* in, const char* out, void* cert, PELTO_SESSION session, int hash)
{
    return signCardCms("SignDocumentDetachedSSL2008", in, out, cert, session, hash, cms::CmsFileKind::Detached);
}

int SignDocumentDetachedSSL(const char* in, const char* out, void* cert, PELTO_SESSION session)
{
    return signCardCms("SignDocumentDetachedSSL", in, out, cert, session, PELTO_HASH_SHA256,
                       cms::CmsFileKind::Detached);
}

int SignDocumentEnvelopedSSL(const char* in, const char* out, void* cert, PELTO_SESSION session)
{
    return signCardCms("SignDocumentEnvelopedSSL", in, out, cert, session, PELTO_HASH_SHA256,
                       cms::CmsFileKind::Enveloping);
}

int SignPDFDocumentSSL(const char* in, const char* out, const char* reason, const char* location,
                       const char* signer, void* cert, PELTO_SESSION session)
{
    const SignatureTexts texts = signatureTexts(signer, reason, location);
    return signCardPdf("SignPDFDocumentSSL", in, out, cert, session, PELTO_HASH_SHA256, texts, nullptr);
}

int SignPDFDocumentVisibleSSL(const char* in, const char* out, int page, int anchor, int x, int y, int width,
                              int height, const char* reason, const char* location, const char* signer, void* cert,
                              PELTO_SESSION session)
{
    const SignatureTexts texts = signatureTexts(signer, reason, location);
    // The last four values stand for no background and an empty list of form records, as this
    // entry has no arguments for them.
    const VisibleSignature visible{page, anchor, x, y, width, height, 0, nullptr, nullptr, 0};
    return signCardPdf("SignPDFDocumentVisibleSSL", in, out, cert, session, PELTO_HASH_SHA256, texts, &visible);
}

int setTsServerUrlSSL(const char* url) { return peltoapi::detail::setPendingTsa(url); }

int getTsServerUrlSSL(char* buf, int size)
{
    if (buf == nullptr || size <= 0) return PELTO_E_INVALID_ARGUMENT;
    const std::string& url = peltoapi::detail::pendingTsa();
    // The closing zero needs a byte too: an address of 20 characters fits from size 21 on. Reading
    // leaves the address pending; a signing call is what takes it.
    if (url.size() >= static_cast<std::size_t>(size)) {
        buf[0] = '\0';
        return PELTO_E_BUFFER_TOO_SMALL;
    }
    writeText(buf, static_cast<std::size_t>(size), url, nullptr);
    return PELTO_OK;
}

int GetTimestampRFC3161SSL(const unsigned char* data, int len, const char* url, int hash, unsigned char* reply,
                           int* replyLen)
{
    return peltoapi::detail::timestampOfData("GetTimestampRFC3161SSL", data, len, url, hash, reply, replyLen);
}

int GetPDFSignatureSSL(const char* in, void* cert, PELTO_SESSION session, const char* reason, const char* location,
                       const char* signer, const char* date, unsigned char* sig, int sigSize, unsigned char* digest,
                       int hash)
{
    static constexpr const char* entry = "GetPDFSignatureSSL";
    const SignatureTexts texts = signatureTexts(signer, reason, location);
    // Step one writes no file, so the output is nullptr; the value and the digest go to the
    // caller's buffers. Unlike the merge, it needs the open card session, since the key signs
    // here.
    return signingCall(
        entry, in, nullptr, hash, cardSessionKey(cert, session),
        [&](const SigningCall& call) { return preparePdfValue(call, texts, date, sig, sigSize, digest); },
        twoStepForm(entry, date, sig, sigSize, digest));
}

// Merging uses no key: the value was made by the first step, and the
// session is not needed (nor checked) to add the caller's token to it.
int MergeTimestampSSL(const char* in, const char* out, void* cert, PELTO_SESSION, const char* reason,
                      const char* location, const char* signer, const char* date, const unsigned char* sig,
                      int sigSize, const unsigned char* token, int tokenLen)
{
    static constexpr const char* entry = "MergeTimestampSSL";
    const int rc = guarded(entry, [&] {
        auto settings = callSettings(entry);
        if (!settings) return PELTO_E_CONFIG;
        if (int code = checkMergeArguments(entry, in, out, date, sig, sigSize, token, tokenLen); code != PELTO_OK) {
            return code;
        }
        const SignatureTexts texts = signatureTexts(signer, reason, location);
        const auto certificate = certificateOfHandle(cert);
        return mergePdfTimestamp(entry, in, out, certificate.get(), texts, date,
                                 std::span(sig, static_cast<std::size_t>(sigSize)),
                                 std::span(token, static_cast<std::size_t>(tokenLen)));
    });
    traceResult(entry, in != nullptr ? in : "(null)", rc);
    return rc;
}

// --- card functions ------------------------------------------------------------------

int SC_GetReaderPINPADSupport(int reader)
{
    bool present = false;
    const CK_FLAGS flags = tokenFlags("SC_GetReaderPINPADSupport", reader, &present);
    // 1 only for a token that was found and takes its PIN by a way of its own, such as the
    // reader's keypad; a missing reader or module answers 0, not an error code.
    return present && (flags & CKF_PROTECTED_AUTHENTICATION_PATH) != 0 ? 1 : 0;
}

// Every token of the module is a PKCS#11 card to the caller: the interface
// device key of a TCOS 3.0 card cannot be read over PKCS#11, so such a
// card is never reported as one (the engines would refuse it).
int SC_GetCardType(int reader)
{
    bool present = false;
    tokenFlags("SC_GetCardType", reader, &present);
    return present ? PELTO_CARD_PKCS11 : PELTO_CARD_UNKNOWN;
}

int SC_ChangePIN(int reader, const char* oldPin, const char* newPin)
{
    const int rc = guarded("SC_ChangePIN", [&] {
        auto module = requiredModule("SC_ChangePIN");
        card::changePin(*module, card::readerAt(*module, reader), oldPin, newPin);
        return PELTO_OK;
    });
    traceResult("SC_ChangePIN", "", rc);
    return rc;
}

int SC_PermanentLogin(int, int, int, const char*) { return 0; }
int SC_CheckPermanentLogin(int, int) { return 0; }
int SC_GetNumSlots(int) { return notSupported(); }
int SC_WriteTCOSIFDPubkey(int) { return 0; }
int SC_CheckTCOSIFDPubkey(int) { return 0; }

int SC_ReadTCOSCardCert(int, void** obj, int* len)
{
    if (obj != nullptr) *obj = nullptr;
    if (len != nullptr) *len = 0;
    return notSupported();
}

int SC_ReadTCOSCardPubkey(int, void** obj, int* len)
{
    if (obj != nullptr) *obj = nullptr;
    if (len != nullptr) *len = 0;
    return notSupported();
}

// Nothing to free: the two read calls above hand out only nullptr.
void SC_FreeTCOSCardObject(void*) {}
int SC_CheckTCOSStausPW(int, int) { return notSupported(); }
int SC_CheckTCOSStausSigPW(int, int) { return notSupported(); }
int SC_InitTCOSCard(int, const char*, const char*) { return notSupported(); }
int SC_InitTCOSCardSig(int, const char*, const char*) { return notSupported(); }
int SC_Tmp(void) { return notSupported(); }
int InitLogging(const char* file, int level)
{
    int ok = 0;
    guarded("InitLogging", [&] {
        const std::filesystem::path path = file != nullptr ? file : "";
        // A negative level counts as 0. The answer is 1 or 0 instead of a PELTO code, and stays 0
        // when the body fails.
        ok = peltoapi::detail::overrideTrace(path, level < 0 ? 0 : level) ? 1 : 0;
        return PELTO_OK;
    });
    return ok;
}

} // extern "C"
