#pragma once
// The front end through which the station signs, time-stamps and checks
// documents with our signing library. One provider serves a running
// instance; it works in store mode (certificates of the store folder,
// addressed by index) or card-reader mode (certificates on a card, through
// the reader-side library).
//
// A provider holds no lock: it is used by the thread that calls it.

#include "peltoapiext/Certificate.h"
#include "peltoapiext/IProgressMonitor.h"
#include "peltoapiext/SignSession.h"
#include "peltoapiext/SignatureStatus.h"
#include "peltoapiext/VerificationResult.h"

#include "peltoapi.h"

#include <memory>
#include <string>
#include <vector>

namespace peltoapi::core {

class IErrorCodeResolver;
class CInputDescriptor;
class CVerificationDescriptor;
class CSignatureDescriptor;

using CertificateList = std::vector<std::unique_ptr<CCertificate>>;

class CSignatureProvider {
public:
    CSignatureProvider();
    virtual ~CSignatureProvider();
    CSignatureProvider(const CSignatureProvider&) = delete;
    CSignatureProvider& operator=(const CSignatureProvider&) = delete;

    // Not owned; replaces an earlier one without deleting it. Returns true.
    bool AttachErrorCodeResolver(IErrorCodeResolver* resolver);

    // Card-reader mode; switching it on without the reader-side
    // GetNumCertSSL leaves the provider in store mode.
    void setSSLActive(bool on);
    bool getSSLActive() const { return sslActive_; }
    void setSSLReaderID(int reader) { readerIndex_ = reader; }
    void setSSLSlotID(int slot) { slot_ = slot; }
    void setSSLCertID(int number) { readerCertNumber_ = number; }
    void setSSLDirName(const std::string& dir) { readerDirectory_ = dir; }
    void setSignHashAlgo(int hash) { signHashAlgo_ = hash; }
    int getSSLReaderID() const { return readerIndex_; }
    int getSSLSlotID() const { return slot_; }
    int getSSLCertID() const { return readerCertNumber_; }
    int getSignHashAlgo() const { return signHashAlgo_; }

    // Certificates of the current source, in the library's order; every
    // object is new and the caller's.
    CertificateList GetCertificates();
    std::unique_ptr<CCertificate> GetCertificate(int index);
    // nullptr when the reader-side library has no certificate there.
    std::unique_ptr<CCertificate> GetCertificate(int reader, int index);
    // A copy of the first certificate whose serial number equals `serial`
    // ignoring case; nullptr when none does.
    std::unique_ptr<CCertificate> GetCertificate(const std::string& serial);

    // Always a new session; it is open only when the library gave a handle.
    // The store never takes a PIN; an empty PIN on a card means the reader's
    // PIN pad.
    std::unique_ptr<CSignSession> OpenSignSession(CCertificate* certificate, const std::string& pin);
    std::unique_ptr<CSignSession> OpenSignSessionSilent(CCertificate* certificate, const std::string& pin);
    // Closes and deletes the session: with the close function of its
    // certificate's kind, or for a session without certificate by the
    // provider's mode (0 in store mode, -1 in card-reader mode). 0 for none.
    int CloseSignSession(std::unique_ptr<CSignSession> session);
    // Store mode: true. Card-reader mode: the reader reports a PIN pad.
    bool hasPinpadSupport(int reader) const;

    int GetPageCount(const CInputDescriptor* input);
    int GetSignatureCount(const CInputDescriptor* input);
    bool isPkcs7mFile(const std::string& file);
    bool isTimestampFile(const std::string& file);
    int VerifyPKCS7(const unsigned char* data, int length);
    bool AttachFile(const std::string& pdf, const std::string& file);
    static int SearchSigPosInPDF(const std::string& file, int* count, SigPosStruct* positions,
                                 const std::string& text);
    // The version text of the signing library (at most 149 characters).
    static std::string getVersion();

    // Card readers (all answer their "missing" result without the
    // reader-side library).
    static bool SSLSupport();
    static int getNumReaders();
    static int getMaxReader();
    static std::string getReaderName(int index);
    static int getNumCertSSL(int reader);
    static std::string getCertFieldSSL(int reader, int index, const char* field);
    static const void* getCertSSLRaw(void* certificate);
    static int getCertSSLRawLength(void* certificate);
    static int getReaderPINPADSupport(int reader);
    // 8004 when the reader-side library cannot change PINs.
    static int SSLChangePIN(int reader, const char* pin1, const char* pin2);
    static int Tmp();
    bool InitSCMLogging(const std::string& file, int level);

    // --- signing ---------------------------------------------------------------
    // Signs `input` into `output` as the descriptor asks (PDF, TIFF,
    // enveloping or detached PKCS#7) with `certificate`; `session` may be
    // nullptr or closed. The library writes `output`; code 0 is success.
    // A time-stamped descriptor hands its address to the library first
    // (setTsServerUrl, in card-reader mode setTsServerUrlSSL: 8003 without
    // it); an empty address, or one the library refuses, ends the call with
    // that code before anything is signed, and an exit that makes no
    // signing call after the address was set clears it again.
    CSignatureStatus SignDocument(const std::string& input, const std::string& output,
                                  const CSignatureDescriptor* descriptor, const CCertificate* certificate,
                                  const CSignSession* session);
    // An RFC 3161 time stamp of the file `input`: the reply of the
    // descriptor's time-stamp service (getTimestampURL), over the digest
    // getSignatureHashAlgo names, written as it came to `output`. Files up to
    // PELTO_TSR_MAX_DATA bytes go to the signing library whole, larger ones
    // as their digest. The output is replaced atomically and only on
    // success: every failure leaves no new file. Codes besides the
    // library's: -35 `output` is the input file (also through a link or
    // another spelling of its path), -1012 the input cannot be read, -58 no
    // memory for it, -36 the output cannot be written, 8004 in card-reader
    // mode without the reader-side time-stamp function.
    CSignatureStatus TimestampDocument(const std::string& input, const std::string& output,
                                       const CSignatureDescriptor* descriptor);
    // The same two calls for a document open as `input`, the way the
    // engines sign: the library reads the file that descriptor holds (by
    // its name in /proc, or a private copy where there is none), never
    // what lies at the document's name by then. The descriptor stays the
    // caller's. A name that cannot be made ends the call with -3020.
    CSignatureStatus SignDocument(int input, const std::string& output, const CSignatureDescriptor* descriptor,
                                  const CCertificate* certificate, const CSignSession* session);
    CSignatureStatus TimestampDocument(int input, const std::string& output, const CSignatureDescriptor* descriptor);
    // A PDF signature with a time stamp in three steps: the signing library
    // prepares the signature value (GetPDFSignature) for the document,
    // reason, location and the current time (PDFnow), the layer's own RFC
    // 3161 client asks the descriptor's service for a token over the
    // digest of that value, and the library merges value and token into
    // `output` (MergeTimestamp). The descriptor's digest must be 0, 1, 3 or
    // 4 (else 8005). Codes besides the library's: 8000 the address cannot
    // be used, 8001 no token (the exchange failed, or the reply was refused
    // or does not answer the request), 8003 a failure that broke off the
    // operation, 8004 in card-reader mode without the reader-side function.
    // Nothing is written to `output` unless the merge succeeds.
    CSignatureStatus TimestampDocument(const std::string& input, const std::string& output,
                                       const CSignatureDescriptor* descriptor, const CCertificate* certificate,
                                       const CSignSession* session);
    // The current local time as a PDF date "D:YYYYMMDDHHmmSS+hh'mm'" (the
    // zone's offset in force now, half and quarter hours included) into the
    // first 128 bytes of `buffer`, the rest of which is cleared.
    static void PDFnow(char* buffer);
    // A detached signature of `input` written to `input` + ".p7s".
    CSignatureStatus CreateDetachedSignature(const std::string& input, const CCertificate* certificate);
    // An image (TIFF, JPEG, PNG) into a PDF; true when the library wrote it.
    bool ConvertImage(const std::string& input, const std::string& output);
    // The same for an image open as `input`.
    bool ConvertImage(int input, const std::string& output);
    // Named *.pdf (any case) and starting with "%PDF" (any case).
    static bool isPDFDocument(const std::string& file);
    // The name of a digest algorithm's object identifier ("SHA256", ...);
    // an unknown identifier comes back as it is.
    static std::string decodeHashAlgoOID(const std::string& oid);
    // The text a layout element shows: a placeholder resolved from the
    // certificate and the descriptor, or the content itself.
    static std::string decodeFormFieldEntry(int contentId, const std::string& content,
                                            const CSignatureDescriptor* descriptor,
                                            const CCertificate* certificate);
    // Adds the descriptor's layout to `input` as form fields; 0 when there is
    // nothing to add.
    int processFormFields(const std::string& input, const std::string& output,
                          const CSignatureDescriptor* descriptor, const CCertificate* certificate,
                          const CSignSession* session, int page);

    // Error resolution shared by the signing, time-stamp and check
    // operations: the catalogue's message (empty without one) and severity
    // (3 without one), and a status filled from them.
    std::string getErrorMessage(int code) const;
    int getErrorSeverity(int code) const;
    CSignatureStatus makeStatus(int code) const;
    // The text after its first colon, trimmed; the text unchanged when it
    // holds no colon.
    static std::string parseErrorCode(const std::string& text);

    const std::string& getClientName() const { return clientName_; }

    // ==== Signature checks (SignatureProviderVerify.cpp) ====================
    // Each hands the document to the signing library, turns its status and
    // description into the three-valued outcome, reads the signer's
    // certificate and returns a new result, owned by the caller. Input and
    // options are only read; the result keeps a pointer to `input`, which
    // must outlive it. A null `options` checks with the default options.
    //
    // A detached signature (or any signature file the library recognises)
    // over the input's file.
    std::unique_ptr<CDetachedVerificationResult> CheckDetachedSignature(const CInputDescriptor* input,
                                                                        const CVerificationDescriptor* options);
    // An enveloping signature: the input's file holds the document.
    std::unique_ptr<CDetachedVerificationResult> CheckEnvelopedSignature(const CInputDescriptor* input,
                                                                         const CVerificationDescriptor* options);
    // A time-stamp reply (the input's signature file) over the input's file.
    std::unique_ptr<CDetachedVerificationResult> CheckTSR(const CInputDescriptor* input,
                                                          const CVerificationDescriptor* options);
    // The signatures inside a PDF (or TIFF) document: index -1 checks every
    // one, any other index only the signature with that number (from 0), as
    // the library answers for it. `monitor` may be nullptr.
    std::unique_ptr<CVerificationResult> CheckEmbeddedSignatures(const CInputDescriptor* input,
                                                                 const CVerificationDescriptor* options, int index,
                                                                 IProgressMonitor* monitor);
    std::unique_ptr<CVerificationResult> CheckEmbeddedTiffSignatures(const CInputDescriptor* input,
                                                                     const CVerificationDescriptor* options, int index,
                                                                     IProgressMonitor* monitor);
    // CheckDetachedSignature in one line: "check successfull", "check failed
    // (error: XXXXXXXX)" with the code in hexadecimal, or "fatal execution
    // error occured".
    std::string GetSignatureValidity(const CInputDescriptor* input, const CVerificationDescriptor* options);

private:
    enum class SingleCheck { Detached, Enveloped, TimeStamp };
    std::unique_ptr<CDetachedVerificationResult> checkSingle(SingleCheck kind, const CInputDescriptor* input,
                                                             const CVerificationDescriptor* options);
    std::unique_ptr<CVerificationResult> checkEmbedded(bool tiff, const CInputDescriptor* input,
                                                       const CVerificationDescriptor* options, int index,
                                                       IProgressMonitor* monitor);
    // The library's status and description as the checks report them.
    void adjustCheckOutcome(int& code, std::string& description) const;
    // ==== end of signature checks ==========================================

    int signPdf(const std::string& input, const std::string& output, const CSignatureDescriptor& descriptor,
                const CCertificate& certificate, unsigned long* handle, bool& called);
    std::unique_ptr<CSignSession> openSession(CCertificate* certificate, const std::string& pin, bool silent);
    void SetClientName(const std::string& name) { clientName_ = name; }

    IErrorCodeResolver* resolver_ = nullptr;
    std::string clientName_;
    int readerIndex_ = -1;
    int slot_ = -1;
    int readerCertNumber_ = 1;
    std::string readerDirectory_ = ".";
    bool sslActive_ = false;
    int signHashAlgo_ = 0;
};

// Static card functions over the reader-side library.
class CSmartcardModule {
public:
    CSmartcardModule() = default;
    virtual ~CSmartcardModule() = default;
    CSmartcardModule(const CSmartcardModule&) = default;
    CSmartcardModule& operator=(const CSmartcardModule&) { return *this; }

    static int GetCardType(int reader);
    static bool CheckTCOSIFDPubkey(int reader);
    static bool WriteTCOSIFDPubkey(int reader);
    // True exactly when the library answers 1.
    static bool GetReaderPINPADSupport(int reader);
    static bool ChangePIN(int reader, const char* pin1, const char* pin2);
    static bool PermanentLogin(int reader, int second, bool flag, const std::string& text);
    static bool CheckPermanentLogin(int reader, int second);
    // The low byte of the library's answer; -1 without the function.
    static int CheckTCOSStausPW(int reader, int second);
    static int CheckTCOSStausSigPW(int reader, int second);
    static int InitTCOSCard(int reader, const char* first, const char* second);
    static int InitTCOSCardSig(int reader, const char* first, const char* second);
    static bool ReadTCOSCardCert(int reader);
    static bool ReadTCOSCardPubkey(int reader);
};

} // namespace peltoapi::core
