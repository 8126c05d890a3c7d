#pragma once
// One signing certificate as the station sees it: texts, validity, key
// usage, and the flags expired, signing permitted and qualified.
//
// A certificate comes from the store of our signing library (addressed by
// index), from a card in a card reader (holding a duplicate of the reader-side
// library's handle), or from the signer data of a checked signature.

#include "peltoapiext/CertEntry.h"

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace peltoapi::core {

class CCertificate {
public:
    // A store certificate. The texts are the library's fields (any may be
    // nullptr); `check` runs the status check (expired, signing permitted,
    // qualified) once, now.
    CCertificate(int index, const char* owner, const char* displayName, const char* issuer,
                 const char* validFrom, const char* validTo, const char* fingerprint,
                 const char* serialNumber, bool check);
    // A card-reader certificate. Keeps a duplicate of `handle` (the caller
    // keeps and releases its own); needs the reader-side library.
    CCertificate(void* handle, int reader, int slot, const char* certId, const char* owner,
                 const char* displayName, const char* issuer, const char* validFrom,
                 const char* validTo, const char* fingerprint, const char* serialNumber,
                 bool check);
    // A deep copy; nullptr gives an empty certificate without validity times.
    // The status check is not run again.
    explicit CCertificate(const CCertificate* other);
    CCertificate(const CCertificate& other);
    CCertificate& operator=(const CCertificate& other);
    virtual ~CCertificate();

    int getID() const { return index_; }
    std::string getDisplayname() const { return displayName_; }
    // The certificate's own entries, valid while it lives; never nullptr.
    const CCertEntry* getUser() const { return owner_.get(); }
    const CCertEntry* getIssuer() const { return issuer_.get(); }
    // Start and end of validity; nullptr only for an empty copy.
    const std::time_t* getValidFrom() const { return validFrom_ ? &*validFrom_ : nullptr; }
    const std::time_t* getValidTo() const { return validTo_ ? &*validTo_ : nullptr; }
    std::string getFingerprint() const { return fingerprint_; }
    std::string getSerialNumber() const { return serialNumber_; }
    int getKeyusageId() const { return keyUsage_; }
    const std::vector<std::string>* getKeyusage() const { return &keyUsageTexts_; }
    bool isExpired() const { return expired_; }
    bool isSigningPermitted() const { return signingPermitted_; }
    bool isQualified() const { return qualified_; }
    bool hasPrivateKey() const { return hasPrivateKey_; }
    // Not expired and signing permitted.
    bool isValid() const { return !expired_ && signingPermitted_; }
    bool getSSLActive() const { return sslActive_; }
    std::string getSSLCertID() const { return sslCertId_; }
    int getSSLReaderID() const { return readerNumber_; }
    int getSSLSlotID() const { return slotNumber_; }
    // The card-reader handle itself, still owned by the certificate.
    void* getSSLx509Cert() const { return sslHandle_; }
    // A new duplicate of the handle, owned by the caller (release it with the
    // reader-side FreeCertX509); nullptr when there is none.
    void* getSSLx509CertDup() const;
    std::string getCSPName() const;

    // Stores the key-usage bits (the first keyUsage byte in bits 0-7,
    // decipherOnly as 0x100) and rebuilds their texts.
    void setKeyusage(int mask);
    void setQualified(bool qualified) { qualified_ = qualified; }
    void setSSLCertID(const char* id) { sslCertId_ = id != nullptr ? id : ""; }
    void setSSLReaderID(int reader) { readerNumber_ = reader; }
    void setSSLSlotID(int slot) { slotNumber_ = slot; }

    std::string toXML() const;

    // The parsing rules, open for tests: a distinguished-name text into an
    // entry, and a validity text into a moment (`isValidFrom` chooses the
    // defaults of an empty or time-less text).
    static void decode(const char* text, CCertEntry& entry);
    static std::time_t decodeDate(const char* text, bool isValidFrom);

private:
    void setTexts(const char* owner, const char* issuer, const char* validFrom, const char* validTo,
                  const char* fingerprint, const char* serialNumber);
    void swap(CCertificate& other) noexcept;
    void checkCertStatus();
    void checkSigningPermitted();
    void checkSigningPermittedSSL();
    bool extensionsHoldQcStatements(const unsigned char* der, int length) const;
    static std::string normalizeFp(const char* fingerprint);

    bool cspNameInitialised_ = false;
    std::string cspName_;
    int index_ = 0;
    std::string displayName_;
    std::unique_ptr<CCertEntry> owner_ = std::make_unique<CCertEntry>();
    std::unique_ptr<CCertEntry> issuer_ = std::make_unique<CCertEntry>();
    std::optional<std::time_t> validFrom_;
    std::optional<std::time_t> validTo_;
    std::string fingerprint_;
    std::string serialNumber_;
    int keyUsage_ = 0;
    std::vector<std::string> keyUsageTexts_;
    bool signingPermitted_ = false;
    bool expired_ = false;
    bool hasPrivateKey_ = false;
    bool qualified_ = false;
    void* sslHandle_ = nullptr;
    bool sslActive_ = false;
    int slotNumber_ = 0;
    int readerNumber_ = 0;
    std::string sslCertId_;
};

} // namespace peltoapi::core
