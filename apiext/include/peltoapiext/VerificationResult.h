#pragma once
// What a signature check found, and its XML report.
//
// A check of one signature (detached, enveloping, time-stamp reply) gives a
// CDetachedVerificationResult; a check of the signatures inside a PDF or TIFF
// document gives a CVerificationResult with one CVerificationResultItem per
// signature. Each stores the signing library's code (as the check adjusted
// it) and derives a three-valued outcome from it:
//   0 valid                code 0
//   1 valid with warning   code 0x80040000 or 0x80080000
//   2 invalid              any other code
//
// Results are handed out by the checks as new objects that belong to the
// caller. A result keeps a pointer to the caller's input descriptor and reads
// its display name and authorisation link when the report is written: the
// input must outlive the result. Texts are UTF-8; the reports are ISO-8859-1
// as they declare.

#include "peltoapiext/Certificate.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace peltoapi::core {

class CInputDescriptor;

// Outcomes.
constexpr int kOutcomeValid = 0;
constexpr int kOutcomeWarning = 1;
constexpr int kOutcomeInvalid = 2;

// The outcome of a code.
int outcomeOfCode(int code);

class CVerificationResultBase {
public:
    // Reads the document's size, times and SHA-256 digest now (a document
    // above 10,000,000 bytes is not digested). `input` is not owned and may
    // be nullptr (a report without document facts).
    explicit CVerificationResultBase(const CInputDescriptor* input);
    virtual ~CVerificationResultBase();
    CVerificationResultBase(const CVerificationResultBase&) = delete;
    CVerificationResultBase& operator=(const CVerificationResultBase&) = delete;

    // Upper-case hexadecimal SHA-256 of the document; "--------" for a
    // document above 10,000,000 bytes; empty when it could not be read.
    std::string getHashvalue() const { return digest_; }
    const CInputDescriptor* getInputDescriptor() const { return input_; }
    std::uint64_t getSize() const { return size_; }
    // 0 when the document could not be examined.
    std::time_t getCreated() const { return created_; }
    std::time_t getLastModified() const { return lastModified_; }

    void setClient(const std::string& client) { client_ = client; }
    void setStylesheet(const std::string& stylesheet) { stylesheet_ = stylesheet; }
    // 0 shell, 1 chain; the report names no model for any other value.
    void setVerificationModel(int model) { model_ = model; }
    void setCRLCheck(bool on) { crlCheck_ = on; }
    void setOCSPCheck(bool on) { ocspCheck_ = on; }
    std::string getClient() const { return client_; }
    std::string getStylesheet() const { return stylesheet_; }
    int getVerificationModel() const { return model_; }
    bool isCRLCheck() const { return crlCheck_; }
    bool isOCSPCheck() const { return ocspCheck_; }

protected:
    // The report's head: declaration, stylesheet, options, current time.
    std::string getPreamble() const;
    // The report's document element.
    std::string fileInfoToXML() const;
    // The finished report in ISO-8859-1, logged.
    static std::string finishReport(const std::string& report);

private:
    void retrieveFileInfo();

    const CInputDescriptor* input_;
    std::uint64_t size_ = 0;
    std::string digest_;
    std::string stylesheet_;
    std::string client_;
    int model_ = 0;
    bool crlCheck_ = false;
    bool ocspCheck_ = false;
    std::time_t created_ = 0;
    std::time_t lastModified_ = 0;
};

class CDetachedVerificationResult : public CVerificationResultBase {
public:
    // The description is stored trimmed of white space at both ends.
    CDetachedVerificationResult(const CInputDescriptor* input, int code, const std::string& description);
    ~CDetachedVerificationResult() override;

    int getResult() const { return outcome_; }
    int getErrorCode() const { return code_; }
    std::string getDescription() const { return description_; }
    std::string getDigestAlgoName() const { return digestName_; }
    // Still owned by the result; nullptr when none was set.
    const CCertificate* getCertificate() const { return certificate_.get(); }

    // Both store the text as it stands.
    void setDescription(const std::string& description) { description_ = description; }
    void setDigestAlgoName(const std::string& name) { digestName_ = name; }
    // Replaces the signer's certificate with one built from the library's
    // field texts (any may be nullptr); no status check is run.
    void setCertificate(const char* displayName, const char* user, const char* issuer, const char* validFrom,
                        const char* validUntil, const char* fingerprint, const char* serialNumber);

    // The report: one signature element with id 0.
    std::string toXML() const;

private:
    int outcome_;
    int code_;
    std::string description_;
    std::string digestName_;
    std::unique_ptr<CCertificate> certificate_;
};

class CVerificationResultItem {
public:
    // `date` is the signature's date as the library reports it, in the PDF
    // form "D:YYYYMMDDHHmmSS" followed by a zone ("+02'00'", "-05'00'",
    // "Z"); the signature time is decoded from it (0 when it names no valid
    // moment).
    CVerificationResultItem(int code, const std::string& name, const std::string& reason,
                            const std::string& location, const std::string& date, const std::string& description);
    virtual ~CVerificationResultItem();
    CVerificationResultItem(const CVerificationResultItem&) = delete;
    CVerificationResultItem& operator=(const CVerificationResultItem&) = delete;

    int getResult() const { return outcome_; }
    int getErrorCode() const { return code_; }
    std::string getName() const { return name_; }
    std::string getReason() const { return reason_; }
    std::string getLocation() const { return location_; }
    std::string getDescription() const { return description_; }
    std::string getDate() const { return date_; }
    std::string getDigestAlgoName() const { return digestName_; }
    // Seconds since the epoch (UTC); 0 when the date names no valid moment.
    std::time_t getSignatureTime() const { return signatureTime_; }
    // Still owned by the item; nullptr when none was set.
    const CCertificate* getCertificate() const { return certificate_.get(); }

    // The name field; when it is empty, the certificate's display name, and
    // when that is empty too, the common name of the certificate's owner.
    std::string getSignerName() const;

    void setDescription(const std::string& description) { description_ = description; }
    void setDigestAlgoName(const std::string& name) { digestName_ = name; }
    void setCertificate(const char* displayName, const char* user, const char* issuer, const char* validFrom,
                        const char* validUntil, const char* fingerprint, const char* serialNumber);

    // The item's signature element (UTF-8). Trims the stored description of
    // white space at both ends first; it stays trimmed.
    std::string toXML(int id);

    // The moment a PDF date names, 0 when it names none.
    static std::time_t decodeSignatureTime(const std::string& date);

private:
    int outcome_;
    int code_;
    std::string name_;
    std::string reason_;
    std::string location_;
    std::string description_;
    std::string date_;
    std::time_t signatureTime_;
    std::unique_ptr<CCertificate> certificate_;
    std::string digestName_;
};

using VerificationResultItems = std::vector<std::unique_ptr<CVerificationResultItem>>;

class CVerificationResult : public CVerificationResultBase {
public:
    explicit CVerificationResult(const CInputDescriptor* input);
    ~CVerificationResult() override;

    // Appends the item at the tail; the result owns it from then on.
    void appendResultItem(std::unique_ptr<CVerificationResultItem> item);
    // The items in the order they were appended, still owned by the result.
    const VerificationResultItems& getResults() const;
    int getSignatureCount() const;
    // False when any item is invalid; true otherwise, also without items.
    bool isValid() const;

    // The report: one signature element per item, numbered by position.
    // Trims the items' descriptions (see CVerificationResultItem::toXML).
    std::string toXML();

private:
    VerificationResultItems items_;
};

} // namespace peltoapi::core
