// The bodies of the PDF signing calls (SigningCall.h): the invisible and
// the visible signature in an incremental update, and the two steps of a
// signature whose time stamp the caller fetches.
//
// A signature is PAdES baseline B-B: a CMS over the two byte ranges around
// /Contents, with signing-certificate-v2 and without a signing time (the
// time is the signature dictionary's /M); B-T when the call took a
// time-stamp address. The document is read from the input and written,
// with the update, to a hidden file beside the output; only the complete,
// signed file is renamed to the output path.
//
// The two steps rely on the writer giving the same update for the same
// document, texts and date: the first prepares it to sign it, the second
// prepares it again to merge the value, with the caller's token, into it.

#include "SigningCall.h"

#include "Digest.h"
#include "Error.h"
#include "SignatureTimestamp.h"
#include "StoreSigning.h"
#include "cms/SignedData.h"
#include "pdf/Appearance.h"
#include "pdf/FormFields.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfError.h"
#include "pdf/PdfSignature.h"
#include "trace/Trace.h"
#include "tsp/TimeStampClient.h"

#include <peltoapi/ossl/Ossl.h>

#include <openssl/cms.h>
#include <openssl/x509v3.h>

#include <array>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace peltoapi::detail {

namespace {

namespace fs = std::filesystem;

// More records than any appearance has: a count beyond is a broken call.
constexpr int kMaxRecords = 1000;

// Gives a request the page, rectangle and appearance of a visible
// signature on the document it will be prepared on.
using VisiblePart = std::function<void(pdf::PdfDocument&, pdf::SignatureRequest&)>;

// The failures of the PDF component and of everything it calls, as codes.
template <class Body>
int pdfCall(const char* entry, Body&& body)
{
    try {
        return body();
    } catch (const Error& e) {
        trace(kTraceError, entry, e.what());
        return e.code();
    } catch (...) {
        const pdf::PdfError e = pdf::currentQpdfFailure();
        trace(kTraceError, entry, e.what());
        return e.code();
    }
}

// The visible part of a signature: the field at anchor, x, y, width and
// height on `page`, its appearance made of the background and the records.
// Everything that can fail does so before anything is written.
VisiblePart visiblePart(int page, const pdf::FieldBox& box, const fs::path& background,
                        std::vector<pdf::AppearanceText> texts)
{
    pdf::VisibleLook look;
    look.page = page;
    look.box = box;
    look.background = background;
    look.texts = std::move(texts);
    return [look](pdf::PdfDocument& document, pdf::SignatureRequest& request) {
        pdf::placeVisibleSignature(document, request, look);
    };
}

// Signs the call's input into its output with its key; the arguments are
// checked. `visible` is empty for an invisible signature.
int signPdf(const SigningCall& call, const SignatureTexts& texts, const VisiblePart& visible)
{
    const char* entry = call.entry;
    const fs::path in = call.in;
    const fs::path out = call.out;
    cms::SignatureKey& key = call.key;
    const EVP_MD* md = call.md;
    // One attempt; `rewritten` tells whether it signed a rewrite.
    const auto attempt = [&](bool rewriteAlways, bool& rewritten) -> int {
        // A document that must be rewritten first is rewritten where the
        // output goes.
        pdf::PdfDocument::Options options;
        options.rewriteFolder = out.parent_path().empty() ? fs::path(".") : out.parent_path();
        options.rewriteAlways = rewriteAlways;
        // An invisible signature reads a handful of objects: a plain
        // document is opened for just those.
        if (!visible) options.quickPage = 0;
        auto document = pdf::PdfDocument::open(in, options);
        if (document->isInputFile(out)) {
            trace(kTraceError, entry, "the output " + out.string() + " is the input");
            return PELTO_E_SAME_FILE;
        }
        rewritten = document->rewritten();
        if (rewritten) {
            trace(kTraceWarning, entry, "the cross-reference data was broken: signing a rewrite");
        }

        pdf::SignatureRequest request;
        request.signerName = texts.signer;
        request.reason = texts.reason;
        request.location = texts.location;
        request.signingTime = pdf::pdfDate(std::time(nullptr));
        request.contentsSize = pdf::reservedContentsSize(carriedCertificateBytes(key));
        if (visible) visible(*document, request);
        auto prepared = pdf::PreparedSignature::prepare(*document, request);

        Digest digest(md);
        auto output = prepared->writeOutput(out, digest.sink());
        cms::SignedDataOptions cmsOptions;
        cmsOptions.signingTime = false;
        if (!call.tsa.empty()) {
            cmsOptions.signatureTimestamp = signatureTimestamp(entry, call.tsa, call.settings, md);
        }
        const std::vector<unsigned char> value = cms::detachedSignedData(key, md, digest.finish(), cmsOptions);
        output->complete(value);
        trace(kTraceInfo, entry,
              "signed as " + prepared->fieldName() + " at " + request.signingTime + ", " +
                  std::to_string(value.size()) + " of " + std::to_string(prepared->contentsCapacity()) +
                  " bytes for the signature");
        return PELTO_OK;
    };
    return pdfCall(entry, [&] {
        bool rewritten = false;
        try {
            return attempt(false, rewritten);
        } catch (...) {
            // Damage that shows only while the objects are read (an offset
            // a few bytes off) is repaired as damage found at open is: by a
            // complete rewrite, which a document with signatures refuses.
            const pdf::PdfError e = pdf::currentQpdfFailure();
            if (e.kind() != pdf::PdfErrorKind::Damaged || rewritten) throw e;
            trace(kTraceWarning, entry, std::string(e.what()) + ": trying a rewrite");
        }
        return attempt(true, rewritten);
    });
}

// Room in /Contents for a two-step signature: the value GetPDFSignature
// hands out (at most PELTO_PDF_SIGNATURE_CAPACITY bytes) and a token of up
// to 16 KiB in its attribute. Fixed, so that both calls prepare the same
// update whatever the certificate.
constexpr std::size_t kTwoStepContents = PELTO_PDF_SIGNATURE_CAPACITY + 16384 + 64;
// The update both steps prepare.
pdf::SignatureRequest twoStepRequest(const SignatureTexts& texts, const char* date)
{
    pdf::SignatureRequest request;
    request.signerName = texts.signer;
    request.reason = texts.reason;
    request.location = texts.location;
    request.signingTime = date;
    request.contentsSize = kTwoStepContents;
    return request;
}

// A key whose signatures carry the chain without its trust anchor (a
// self-signed certificate): whoever checks the signature has the anchor
// already, and the value must fit the caller's 5,500 bytes.
class AnchorlessKey final : public cms::SignatureKey {
public:
    explicit AnchorlessKey(cms::SignatureKey& key)
        : key_(key), prepared_(cms::prepareSigner(key.certificate(), key.chain()))
    {
        std::erase_if(prepared_.further, [](X509* c) { return (X509_get_extension_flags(c) & EXFLAG_SS) != 0; });
    }
    X509* certificate() const override { return key_.certificate(); }
    stack_st_X509* chain() const override { return key_.chain(); }
    EVP_PKEY* cmsKey() const override { return key_.cmsKey(); }
    std::vector<unsigned char> sign(const EVP_MD* md, std::span<const unsigned char> data) override
    {
        return key_.sign(md, data);
    }
    const cms::PreparedSigner* prepared() const override { return &prepared_; }

private:
    cms::SignatureKey& key_;
    cms::PreparedSigner prepared_;
};

// What the first step handed out, read back by the second: the value and
// its one signer, which must be of `certificate` and hold.
struct PreparedValue {
    ossl::Ptr<CMS_ContentInfo> cms;
    CMS_SignerInfo* signer = nullptr;
    const EVP_MD* md = nullptr;
    std::vector<unsigned char> messageDigest;
    std::vector<unsigned char> signatureValue;
};

// Throws Error(PELTO_E_SIG_INVALID) for a value that is none of
// ours: not one DER SignedData with one signer of `certificate` whose
// signature holds, or one that carries unsigned attributes already.
PreparedValue readPreparedValue(std::span<const unsigned char> sig, X509* certificate)
{
    const auto refuse = [](const std::string& why) {
        ossl::clearErrors();
        return Error(PELTO_E_SIG_INVALID, "the prepared signature value: " + why);
    };
    const unsigned char* p = sig.data();
    PreparedValue value;
    value.cms.reset(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(sig.size())));
    if (!value.cms || OBJ_obj2nid(CMS_get0_type(value.cms.get())) != NID_pkcs7_signed) throw refuse("no signed data");
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(value.cms.get());
    if (signers == nullptr || sk_CMS_SignerInfo_num(signers) != 1) throw refuse("not one signer");
    value.signer = sk_CMS_SignerInfo_value(signers, 0);
    if (CMS_SignerInfo_cert_cmp(value.signer, certificate) != 0) throw refuse("made with another certificate");
    // The signature is checked with the store's certificate; the one the
    // value carries must be that one, unchanged.
    const ossl::Ptr<STACK_OF(X509)> carried(CMS_get1_certs(value.cms.get()));
    bool signerCarried = false;
    for (int i = 0; carried && i < sk_X509_num(carried.get()); ++i) {
        signerCarried = signerCarried || X509_cmp(sk_X509_value(carried.get(), i), certificate) == 0;
    }
    if (!signerCarried) throw refuse("it does not carry its signer's certificate as the store holds it");
    if (CMS_unsigned_get_attr_count(value.signer) > 0) throw refuse("it carries unsigned attributes already");
    CMS_SignerInfo_set1_signer_cert(value.signer, certificate);
    if (CMS_SignerInfo_verify(value.signer) != 1) throw refuse("its signature does not hold");
    X509_ALGOR* digestAlgorithm = nullptr;
    CMS_SignerInfo_get0_algs(value.signer, nullptr, nullptr, &digestAlgorithm, nullptr);
    const ASN1_OBJECT* object = nullptr;
    if (digestAlgorithm != nullptr) X509_ALGOR_get0(&object, nullptr, nullptr, digestAlgorithm);
    value.md = object != nullptr ? EVP_get_digestbyobj(object) : nullptr;
    if (value.md == nullptr) throw refuse("an unknown digest");
    const auto* digest = static_cast<const ASN1_OCTET_STRING*>(CMS_signed_get0_data_by_OBJ(
        value.signer, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
    if (digest == nullptr) throw refuse("no message digest");
    value.messageDigest.assign(ASN1_STRING_get0_data(digest), ASN1_STRING_get0_data(digest) + ASN1_STRING_length(digest));
    const ASN1_OCTET_STRING* signature = CMS_SignerInfo_get0_signature(value.signer);
    value.signatureValue.assign(ASN1_STRING_get0_data(signature),
                                ASN1_STRING_get0_data(signature) + ASN1_STRING_length(signature));
    ossl::clearErrors();
    return value;
}

} // namespace

// Up to `count` decimal digits of `text` from `at` as a number; nullopt
// when fewer digits stand there.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool isFullPdfDate(const char* date)
{
    if (date == nullptr) return false;
    std::string_view text(date);
    if (!text.starts_with("D:")) return false;
    text.remove_prefix(2);
    constexpr std::array<std::pair<int, int>, 6> kRanges = {
        std::pair{0, 9999}, std::pair{1, 12}, std::pair{1, 31}, std::pair{0, 23}, std::pair{0, 59}, std::pair{0, 59}};
    std::size_t at = 0;
    for (std::size_t i = 0; i < kRanges.size(); ++i) {
        const std::size_t width = i == 0 ? 4 : 2;
        const auto value = digitsAt(text, at, width);
        if (!value || *value < kRanges[i].first || *value > kRanges[i].second) return false;
        at += width;
    }
    if (text.substr(at) == "Z") return true;
    if (text.size() != at + 7 || (text[at] != '+' && text[at] != '-') || text[at + 3] != '\'' || text[at + 6] != '\'') {
        return false;
    }
    const auto hours = digitsAt(text, at + 1, 2);
    const auto minutes = digitsAt(text, at + 4, 2);
    return hours && minutes && *hours <= 23 && *minutes <= 59;
}


SignatureTexts signatureTexts(const char* signer, const char* reason, const char* location)
{
    const auto textOf = [](const char* text) { return text != nullptr ? std::string(text) : std::string(); };
    return {textOf(signer), textOf(reason), textOf(location)};
}

CallForm twoStepForm(const char* entry, const char* date, const unsigned char* sig, int sigSize,
                     const unsigned char* digest)
{
    CallForm form;
    form.writesFile = false;
    form.checkArguments = [=] {
        if (date == nullptr || sig == nullptr || sigSize <= 0 || digest == nullptr) return PELTO_E_INVALID_ARGUMENT;
        if (!isFullPdfDate(date)) {
            trace(kTraceError, entry, std::string("'") + date + "' is no date D:YYYYMMDDHHmmSS+hh'mm'");
            return PELTO_E_INVALID_ARGUMENT;
        }
        return PELTO_OK;
    };
    return form;
}

int checkMergeArguments(const char* entry, const char* in, const char* out, const char* date,
                        const unsigned char* sig, int sigSize, const unsigned char* token, int tokenLen)
{
    if (int code = checkFiles(in, out); code != PELTO_OK) return code;
    if (date == nullptr || sig == nullptr || sigSize <= 0 || token == nullptr || tokenLen <= 0 ||
        tokenLen > kMaxToken) {
        return PELTO_E_INVALID_ARGUMENT;
    }
    if (!isFullPdfDate(date)) {
        trace(kTraceError, entry, std::string("'") + date + "' is no date D:YYYYMMDDHHmmSS+hh'mm'");
        return PELTO_E_INVALID_ARGUMENT;
    }
    return PELTO_OK;
}

int checkRecords(const char* entry, const PeltoFormFieldRecord* recs, int nrecs)
{
    if (nrecs < 0 || nrecs > kMaxRecords || (nrecs > 0 && recs == nullptr)) {
        trace(kTraceError, entry, "no valid array of " + std::to_string(nrecs) + " records");
        return PELTO_E_INVALID_ARGUMENT;
    }
    return PELTO_OK;
}

int signPdfFile(const SigningCall& call, const SignatureTexts& texts, const VisibleSignature* visible)
{
    if (visible == nullptr) return signPdf(call, texts, {});
    fs::path background;
    if (visible->bgPresent == 1 && visible->bgImage != nullptr) {
        background = std::string(visible->bgImage, strnlen(visible->bgImage, PELTO_BACKGROUND_PATH_MAX));
    }
    std::vector<pdf::AppearanceText> records;
    for (int i = 0; i < visible->nrecs; ++i) records.push_back(pdf::recordText(visible->recs[i]));
    const pdf::FieldBox box{visible->anchor, static_cast<double>(visible->x), static_cast<double>(visible->y),
                            static_cast<double>(visible->width), static_cast<double>(visible->height)};
    return signPdf(call, texts, visiblePart(visible->page, box, background, std::move(records)));
}

int preparePdfValue(const SigningCall& call, const SignatureTexts& texts, const char* date, unsigned char* sig,
                    int sigSize, unsigned char* digest)
{
    return pdfCall(call.entry, [&] {
        AnchorlessKey key(call.key);
        auto document = pdf::PdfDocument::open(call.in);
        auto prepared = pdf::PreparedSignature::prepare(*document, twoStepRequest(texts, date));
        Digest content(call.md);
        prepared->feedSignedBytes(content.sink());
        std::vector<unsigned char> valueDigest;
        cms::SignedDataOptions options;
        options.signingTime = false;
        // The token comes later, from the caller: only the digest of the
        // value is taken here.
        options.signatureTimestamp = [&](cms::Bytes signatureValue) {
            Digest d(call.md);
            d.update(signatureValue);
            valueDigest = d.finish();
            return std::vector<unsigned char>{};
        };
        const std::vector<unsigned char> value = cms::detachedSignedData(key, call.md, content.finish(), options);
        if (value.size() > static_cast<std::size_t>(sigSize) || valueDigest.size() > PELTO_DIGEST_CAPACITY) {
            trace(kTraceError, call.entry,
                  "a signature value of " + std::to_string(value.size()) + " bytes for a buffer of " +
                      std::to_string(sigSize));
            return PELTO_E_SIGNATURE_SPACE;
        }
        std::memset(sig, 0, static_cast<std::size_t>(sigSize));
        std::memcpy(sig, value.data(), value.size());
        std::memset(digest, 0, PELTO_DIGEST_CAPACITY);
        std::memcpy(digest, valueDigest.data(), valueDigest.size());
        trace(kTraceInfo, call.entry,
              "a value of " + std::to_string(value.size()) + " bytes for " + prepared->fieldName() + " at " + date);
        return PELTO_OK;
    });
}

int mergePdfTimestamp(const char* entry, const char* in, const char* out, X509* certificate,
                      const SignatureTexts& texts, const char* date, std::span<const unsigned char> sig,
                      std::span<const unsigned char> token)
{
    return pdfCall(entry, [&] {
        PreparedValue value = readPreparedValue(sig, certificate);
        std::string why;
        if (tsp::checkTokenOver(token, value.signatureValue, &why) != PELTO_OK) {
            trace(kTraceError, entry, "the token is not one of this signature value: " + why);
            return PELTO_E_TSA_REPLY;
        }

        auto document = pdf::PdfDocument::open(in);
        if (document->isInputFile(out)) {
            trace(kTraceError, entry, std::string("the output ") + out + " is the input");
            return PELTO_E_SAME_FILE;
        }
        auto prepared = pdf::PreparedSignature::prepare(*document, twoStepRequest(texts, date));
        Digest content(value.md);
        auto output = prepared->writeOutput(out, content.sink());
        if (content.finish() != value.messageDigest) {
            trace(kTraceError, entry,
                  "the value was prepared for another document, other texts or another date than " +
                      std::string(date));
            return PELTO_E_SIG_INVALID;
        }
        if (CMS_unsigned_add1_attr_by_NID(value.signer, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE,
                                          token.data(), static_cast<int>(token.size())) != 1) {
            ossl::clearErrors();
            throw Error(PELTO_E_INTERNAL, "the token cannot be added");
        }
        const std::vector<unsigned char> merged = ossl::encode(i2d_CMS_ContentInfo, value.cms.get());
        if (merged.empty()) throw Error(PELTO_E_INTERNAL, "the signature cannot be encoded");
        output->complete(merged);
        trace(kTraceInfo, entry,
              "signed as " + prepared->fieldName() + " at " + date + " with a token of " +
                  std::to_string(token.size()) + " bytes");
        return PELTO_OK;
    });
}

} // namespace peltoapi::detail
