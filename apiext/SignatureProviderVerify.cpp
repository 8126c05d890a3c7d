// The signature checks of the provider: each hands the document to the
// signing library, turns the library's status and description into the
// layer's three-valued outcome, and reads the signer's certificate into a
// new result.

#include "peltoapiext/SignatureProvider.h"

#include "peltoapiext/InputDescriptor.h"
#include "peltoapiext/VerificationDescriptor.h"

#include "Binding.h"
#include "Loggers.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

namespace peltoapi::core {

namespace {

const binding::Table& lib() { return binding::table(); }
const zv::trace::LoggerPtr& logger() { return loggers::SignatureProvider(); }

// Bits of a status that the library marks as "the OCSP server gave no usable
// answer"; it then adds kOcspSentence to its description.
constexpr std::uint32_t kOcspUnusable = PELTO_CHECK_OCSP_UNUSABLE;
constexpr std::uint32_t kOcspBit = 0x800u;
// A status in the library's bit form has these bits clear; every other
// non-zero code (a negative code such as -5) is a plain failure code whose
// bits mean nothing.
constexpr std::uint32_t kNotStatusForm = 0x7FF00000u;
constexpr const char* kOcspSentence = PELTO_CHECK_OCSP_SENTENCE;
constexpr const char* kValidSentence = PELTO_CHECK_VALID_SENTENCE;
// A signature that holds, but whose revocation status the OCSP server left
// unknown: the warning a missing CRL gives, and what could not be checked.
constexpr std::uint32_t kRevocationWarning = PELTO_CHECK_WARN_REVOCATION;
constexpr const char* kOcspWarning =
    "Der Sperrstatus des Zertifikats kann nicht geprüft werden: keine korrekte Antwort des OCSP-Servers.";
constexpr int kSeverityFatal = 4;

constexpr std::size_t kDescriptionCapacity = PELTO_DESCRIPTION_CAPACITY;
constexpr std::size_t kFieldCapacity = PELTO_SIGFIELD_CAPACITY;

constexpr const char* kProgressSignature = "Überprüfe die Unterschrift %d von %d des Dokumentes.";
constexpr const char* kProgressValidity = "Die Gültigkeit der Unterschrift wird verifiziert.";
constexpr const char* kProgressCertificate = "Das Zertifikat des Unterzeichners wird verifiziert.";
constexpr const char* kProgressField = "Extrahiere das Unterschriftenfeld.";

// A zero-filled buffer that the library writes a text into.
class TextBuffer {
public:
    explicit TextBuffer(std::size_t capacity) : data_(capacity, '\0') {}
    void clear() { std::fill(data_.begin(), data_.end(), '\0'); }
    char* get() { return data_.data(); }
    // The text up to its NUL; a buffer the library filled to the end without
    // one is cut at its last byte.
    std::string text() const
    {
        const auto end = std::find(data_.begin(), data_.end() - 1, '\0');
        return std::string(data_.begin(), end);
    }

private:
    std::vector<char> data_;
};

using CertFieldFunction = int (*)(const char*, int, const char*, char*, int*);

// The fields of a signer's certificate, in the order they are read.
class SignerFields {
public:
    enum Key { DisplayName, User, Issuer, ValidFrom, ValidUntil, Fingerprint, SerialNumber, HashAlgo, Count };

    void clear()
    {
        for (auto& b : buffers_) b.clear();
    }

    // Reads every field of signature `number` of `file`. False when the
    // library broke off with an exception; the fields read until then are
    // kept, the rest stay empty.
    bool read(CertFieldFunction function, const std::string& file, int number)
    {
        static constexpr std::array<const char*, Count> kKeys = {
            "DISPLAYNAME", "USER", "ISSUER", "VALIDFROM", "VALIDUNTIL", "FINGERPRINT", "SERIALNUMBER", "HASHALGO"};
        int length = 0;
        try {
            for (std::size_t k = 0; k < Count; ++k) {
                function(file.c_str(), number, kKeys[k], buffers_[k].get(), &length);
            }
            return true;
        } catch (const std::exception& e) {
            ZV_TRACE_ERROR(logger(), "reading the signer's certificate failed: " << e.what());
        } catch (...) {
            ZV_TRACE_ERROR(logger(), "reading the signer's certificate failed");
        }
        return false;
    }

    std::string text(Key key) const { return buffers_[key].text(); }

    // Gives `target` the certificate; the digest name when `withDigest`.
    template <class Target>
    void applyTo(Target& target, bool withDigest) const
    {
        target.setCertificate(text(DisplayName).c_str(), text(User).c_str(), text(Issuer).c_str(),
                              text(ValidFrom).c_str(), text(ValidUntil).c_str(), text(Fingerprint).c_str(),
                              text(SerialNumber).c_str());
        if (withDigest) target.setDigestAlgoName(CSignatureProvider::decodeHashAlgoOID(text(HashAlgo)));
    }

private:
    std::array<TextBuffer, Count> buffers_ = {TextBuffer(kFieldCapacity), TextBuffer(kFieldCapacity),
                                              TextBuffer(kFieldCapacity), TextBuffer(kFieldCapacity),
                                              TextBuffer(kFieldCapacity), TextBuffer(kFieldCapacity),
                                              TextBuffer(kFieldCapacity), TextBuffer(kFieldCapacity)};
};

// The fields of a PDF signature.
struct SignatureFields {
    TextBuffer name{kFieldCapacity};
    TextBuffer reason{kFieldCapacity};
    TextBuffer location{kFieldCapacity};
    TextBuffer date{kFieldCapacity};

    void clear()
    {
        name.clear();
        reason.clear();
        location.clear();
        date.clear();
    }
};

// Runs one check call of the library. Our library never lets anything
// escape its C interface, but a check must end with a result whatever the
// library does: anything thrown becomes the layer's code for a broken-off
// processing.
template <class Call>
int guardedCheck(Call&& call)
{
    try {
        return call();
    } catch (const std::exception& e) {
        ZV_TRACE_ERROR(logger(), "the check call broke off: " << e.what());
    } catch (...) {
        ZV_TRACE_ERROR(logger(), "the check call broke off");
    }
    return static_cast<int>(ZV_STATUS_EXCEPTION);
}

// Step numbers of the progress monitor, kept in the int range whatever
// number the caller asked for.
int stepOf(int signature, int offset)
{
    const long long step = 3LL * signature + offset;
    return static_cast<int>(std::clamp<long long>(step, INT_MIN, INT_MAX));
}

std::string progressText(int signature, int count, const char* step)
{
    char head[128] = {};
    std::snprintf(head, sizeof head, kProgressSignature, signature + 1, count);
    return std::string(head) + "\n" + step;
}

// The signatures a check of `index` covers: all `count` for -1, else the
// one asked for (whether or not it exists: the library answers for it).
std::vector<int> signaturesAsked(int index, int count)
{
    std::vector<int> numbers;
    if (index == -1) {
        for (int i = 0; i < count; ++i) numbers.push_back(i);
    } else {
        numbers.push_back(index);
    }
    return numbers;
}

// Reads the fields of the PDF signature `i` of `file` into `signature`; the
// monitor learns when its name is read and its validity is checked next.
void readSignatureFields(const std::string& file, int i, int count, SignatureFields& signature,
                         IProgressMonitor* monitor)
{
    int length = 0;
    lib().GetSignatureField(file.c_str(), i, "NAME", signature.name.get(), &length);
    if (monitor != nullptr) {
        monitor->stepDone(stepOf(i, 0));
        monitor->setTask(stepOf(i, 1), progressText(i, count, kProgressValidity));
    }
    lib().GetSignatureField(file.c_str(), i, "REASON", signature.reason.get(), &length);
    lib().GetSignatureField(file.c_str(), i, "LOCATION", signature.location.get(), &length);
    lib().GetSignatureField(file.c_str(), i, "DATE", signature.date.get(), &length);
    ZV_TRACE_INFO(logger(), "sig.id=" << i << " -> Name=" << signature.name.text() << ", Reason="
                                  << signature.reason.text() << ", Location=" << signature.location.text());
}

template <class Result>
void copyOptions(Result& result, const CVerificationDescriptor& options, const std::string& client)
{
    result.setVerificationModel(options.getVerificationModel());
    result.setCRLCheck(options.isCRLCheck());
    result.setOCSPCheck(options.isOCSPCheck());
    result.setClient(client);
}

} // namespace

void CSignatureProvider::adjustCheckOutcome(int& code, std::string& description) const
{
    const auto bits = static_cast<std::uint32_t>(code);
    if ((bits & kNotStatusForm) == 0 && (bits & kOcspUnusable) == kOcspUnusable) {
        const std::string sentence = kOcspSentence;
        for (auto at = description.find(sentence); at != std::string::npos; at = description.find(sentence, at)) {
            description.erase(at, sentence.size());
        }
        if (bits == kOcspUnusable) {
            // Nothing failed, but the revocation status is unknown: no
            // success, the warning of an unknown status, with what the
            // library said after the valid sentence about the document.
            const std::string valid = kValidSentence;
            const std::string rest = description.starts_with(valid) ? description.substr(valid.size()) : std::string();
            code = static_cast<int>(kRevocationWarning);
            description = "0x80040000: " + std::string(kOcspWarning) + rest;
        } else {
            code = static_cast<int>(bits & ~kOcspBit);
        }
    }
    if (code != 0) {
        description = parseErrorCode(description);
        if (getErrorSeverity(code) == kSeverityFatal) description = getErrorMessage(code);
    }
}

std::unique_ptr<CDetachedVerificationResult> CSignatureProvider::CheckDetachedSignature(
    const CInputDescriptor* input, const CVerificationDescriptor* options)
{
    return checkSingle(SingleCheck::Detached, input, options);
}

std::unique_ptr<CDetachedVerificationResult> CSignatureProvider::CheckEnvelopedSignature(
    const CInputDescriptor* input, const CVerificationDescriptor* options)
{
    return checkSingle(SingleCheck::Enveloped, input, options);
}

std::unique_ptr<CDetachedVerificationResult> CSignatureProvider::CheckTSR(const CInputDescriptor* input,
                                                                          const CVerificationDescriptor* options)
{
    return checkSingle(SingleCheck::TimeStamp, input, options);
}

std::unique_ptr<CDetachedVerificationResult> CSignatureProvider::checkSingle(SingleCheck kind,
                                                                             const CInputDescriptor* input,
                                                                             const CVerificationDescriptor* options)
{
    const CVerificationDescriptor defaults;
    const CVerificationDescriptor& opt = options != nullptr ? *options : defaults;
    if (input == nullptr) {
        ZV_TRACE_ERROR(logger(), "a signature check without input");
        auto result = std::make_unique<CDetachedVerificationResult>(nullptr, ZV_STATUS_EXCEPTION,
                                                                    getErrorMessage(ZV_STATUS_EXCEPTION));
        copyOptions(*result, opt, clientName_);
        return result;
    }
    const std::string file = input->getFilename();
    const std::string sigFile = input->getSigname();
    switch (kind) {
    case SingleCheck::Detached:
        ZV_TRACE_INFO(logger(), "entering CSignatureProvider::CheckDetachedSignature(doc="
                                    << file << ", sig=" << sigFile << " )");
        break;
    case SingleCheck::Enveloped:
        ZV_TRACE_INFO(logger(), "entering CSignatureProvider::CheckEnvelopedSignature(doc=" << file << ")");
        break;
    case SingleCheck::TimeStamp:
        ZV_TRACE_INFO(logger(), "entering CSignatureProvider::CheckTSR(doc=" << file << ")");
        break;
    }

    TextBuffer description(kDescriptionCapacity);
    const int object = opt.getVerificationObject();
    const int method = opt.getVerificationMethod();
    const int model = opt.getVerificationModel();
    int code = guardedCheck([&]() -> int {
        switch (kind) {
        case SingleCheck::Detached:
            return lib().CheckDetachedSignatureExt(file.c_str(), sigFile.c_str(), object, method, nullptr,
                                                   description.get(), model);
        case SingleCheck::Enveloped:
            return lib().CheckEnvelopedSignatureExt(file.c_str(), object, method, nullptr, description.get(), model);
        case SingleCheck::TimeStamp:
            return lib().CheckTsrExt(file.c_str(), sigFile.c_str(), object, method, nullptr, description.get(),
                                     model);
        }
        return ZV_STATUS_EXCEPTION;
    });
    switch (kind) {
    case SingleCheck::Detached: ZV_TRACE_INFO(logger(), "::CheckDetachedSignature returns " << code); break;
    case SingleCheck::Enveloped: ZV_TRACE_INFO(logger(), "::CheckEnvelopedSignatureExt returns " << code); break;
    case SingleCheck::TimeStamp: ZV_TRACE_INFO(logger(), "::CheckTsrExt returns " << code); break;
    }

    std::string text = description.text();
    adjustCheckOutcome(code, text);
    auto result = std::make_unique<CDetachedVerificationResult>(input, code, text);
    copyOptions(*result, opt, clientName_);
    // A success is never fatal: its severity is not looked up, so that a
    // check that holds reads no catalogue.
    if (code != 0 && getErrorSeverity(code) == kSeverityFatal) return result;

    ZV_TRACE_INFO(logger(), "decoding signers certificate ");
    SignerFields fields;
    bool complete = false;
    switch (kind) {
    case SingleCheck::Detached: complete = fields.read(lib().GetSignatureCertField, sigFile, -1); break;
    case SingleCheck::Enveloped: complete = fields.read(lib().GetSignatureCertField, file, -1); break;
    case SingleCheck::TimeStamp: complete = fields.read(lib().GetTsrCertField, sigFile, -1); break;
    }
    fields.applyTo(*result, complete);
    ZV_TRACE_INFO(logger(), "leaving CheckDetachedSignature");
    return result;
}

std::unique_ptr<CVerificationResult> CSignatureProvider::CheckEmbeddedSignatures(const CInputDescriptor* input,
                                                                                 const CVerificationDescriptor* options,
                                                                                 int index, IProgressMonitor* monitor)
{
    return checkEmbedded(false, input, options, index, monitor);
}

std::unique_ptr<CVerificationResult> CSignatureProvider::CheckEmbeddedTiffSignatures(
    const CInputDescriptor* input, const CVerificationDescriptor* options, int index, IProgressMonitor* monitor)
{
    return checkEmbedded(true, input, options, index, monitor);
}

std::unique_ptr<CVerificationResult> CSignatureProvider::checkEmbedded(bool tiff, const CInputDescriptor* input,
                                                                       const CVerificationDescriptor* options,
                                                                       int index, IProgressMonitor* monitor)
{
    const CVerificationDescriptor defaults;
    const CVerificationDescriptor& opt = options != nullptr ? *options : defaults;
    auto result = std::make_unique<CVerificationResult>(input);
    copyOptions(*result, opt, clientName_);
    if (input == nullptr) {
        ZV_TRACE_ERROR(logger(), "a signature check without input");
        return result;
    }
    const std::string file = input->getFilename();
    const char* name = tiff ? "CheckEmbeddedTiffSignatures" : "CheckEmbeddedSignatures";
    ZV_TRACE_INFO(logger(), "entering CSignatureProvider::" << name << "(strInput=" << file << ")");

    const int count = tiff ? lib().GetTiffSignatureCount(file.c_str()) : lib().GetNumSignature(file.c_str());
    ZV_TRACE_INFO(logger(), "file " << file << " contains " << count << " signatures");
    if (monitor != nullptr) {
        // A failed count (negative) is no work.
        monitor->setTotalWork(stepOf(std::max(count, 0), 0));
        monitor->start();
    }

    const std::vector<int> numbers = signaturesAsked(index, count);

    const std::string url = opt.getURL();
    const int object = opt.getVerificationObject();
    const int method = opt.getVerificationMethod();
    const int model = opt.getVerificationModel();
    SignatureFields signature;
    SignerFields signer;
    TextBuffer description(kDescriptionCapacity);

    for (const int i : numbers) {
        // Fresh buffers for every signature: a field the library leaves
        // untouched must read as empty, not as the previous signature's.
        signature.clear();
        signer.clear();
        description.clear();
        if (monitor != nullptr) monitor->setTask(stepOf(i, 0), progressText(i, count, kProgressField));
        int code = 0;
        if (!tiff) {
            readSignatureFields(file, i, count, signature, monitor);
            code = guardedCheck([&] {
                return lib().CheckSignatureExt(file.c_str(), i, object, method, url.c_str(), description.get(), model);
            });
        } else {
            // TIFF signatures have no fields of their own: the item's stay
            // empty.
            code = guardedCheck([&] {
                return lib().CheckTiffSignature(file.c_str(), i, object, method, url.c_str(), description.get(),
                                                model);
            });
        }
        std::string text = description.text();
        adjustCheckOutcome(code, text);
        auto item = std::make_unique<CVerificationResultItem>(code, signature.name.text(), signature.reason.text(),
                                                              signature.location.text(), signature.date.text(), text);

        if (monitor != nullptr) {
            monitor->stepDone(stepOf(i, 1));
            monitor->setTask(stepOf(i, 2), progressText(i, count, kProgressCertificate));
        }
        signer.read(lib().GetSignatureCertField, file, i);
        signer.applyTo(*item, true);
        result->appendResultItem(std::move(item));
        if (monitor != nullptr) monitor->stepDone(stepOf(i, 2));
    }

    if (monitor != nullptr) monitor->done();
    return result;
}

std::string CSignatureProvider::GetSignatureValidity(const CInputDescriptor* input,
                                                     const CVerificationDescriptor* options)
{
    std::unique_ptr<CDetachedVerificationResult> result;
    try {
        result = CheckDetachedSignature(input, options);
    } catch (const std::exception& e) {
        ZV_TRACE_ERROR(logger(), "the check broke off: " << e.what());
    }
    if (!result) return "fatal execution error occured";
    if (result->getErrorCode() == 0) return "check successfull";
    char text[64] = {};
    std::snprintf(text, sizeof text, "check failed (error: %08X)", static_cast<unsigned>(result->getErrorCode()));
    return text;
}

} // namespace peltoapi::core
