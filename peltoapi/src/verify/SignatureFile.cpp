/*
 * Works out what kind of signature a file holds and sends it to the matching check. Detached
 * signatures and time stamps are checked against the document, an enveloping signature against its
 * embedded content, which is then compared with the document. The check functions parse the file
 * afresh on each call, while signerField, which reads out single signer fields without verifying
 * anything, shares one remembered parse between calls. Invalid, thrown while reading or parsing,
 * is turned into a CheckStatus or an error code at the public functions.
 */
#include "verify/SignatureFile.h"

#include "verify/LastParse.h"

#include "cms/FileKinds.h"

#include "peltoapi.h"

#include <peltoapi/store/CertFields.h>
#include <peltoapi/ossl/Ossl.h>

#include <zvplatform/files.h>

#include <openssl/cms.h>
#include <openssl/objects.h>
#include <openssl/ts.h>

#include <climits>
#include <memory>
#include <mutex>
#include <span>
#include <strings.h>
#include <sys/stat.h>

namespace peltoapi::verify {

namespace {

// A reply is the TSA's whole answer, status included, and may lack a token; a token is the bare
// SignedData out of such an answer.
enum class Kind { Detached, Enveloping, TimestampReply, TimestampToken };

// `cms` can be null only for a TimestampReply, because parseSignatureFile throws for other files
// without a SignedData.
struct SignatureFile {
    Kind kind = Kind::Detached;
    // The SignedData; for a reply its token, null when the reply has none.
    ossl::Ptr<CMS_ContentInfo> cms;
    // A reply without a token: why (German).
    std::string rejection;
};

// The reply's token as a CMS; OpenSSL hands it out as PKCS#7.
ossl::Ptr<CMS_ContentInfo> tokenOf(TS_RESP* reply)
{
    // The token belongs to `reply` and must not be freed here. PKCS7 and CMS_ContentInfo are
    // different types in OpenSSL but share their encoding, so encoding and decoding again converts
    // one into the other. The result is null when there is no token or the conversion fails.
    PKCS7* token = TS_RESP_get_token(reply);
    if (token == nullptr) return nullptr;
    const std::vector<unsigned char> der = ossl::encode(i2d_PKCS7, token);
    const unsigned char* p = der.data();
    ossl::Ptr<CMS_ContentInfo> cms(
        der.empty() ? nullptr : d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
    ossl::clearErrors();
    return cms;
}

std::string readSignatureBytes(const std::filesystem::path& file)
{
    std::string content;
    // OpenSSL takes lengths as int.
    if (!zv::platform::readFile(file, static_cast<std::size_t>(INT_MAX), content)) {
        // errno is still the one readFile left, so nothing may be called in between. A file above
        // the limit gets a code of its own, apart from one that cannot be read.
        if (errno == EFBIG) throw Invalid(PELTO_E_TOO_LARGE, "Die Signaturdatei ist zu groß.");
        throw Invalid(PELTO_E_INPUT_OPEN, "Die Signaturdatei kann nicht gelesen werden.");
    }
    return content;
}

// Tries the time-stamp reply first and a CMS structure second, then tells the CMS kinds apart by
// content type and by whether content is embedded. A file that is neither throws PELTO_E_FORMAT.
SignatureFile parseSignatureFile(const std::string& content)
{
    SignatureFile result;
    const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
    {
        const unsigned char* p = bytes;
        ossl::Ptr<TS_RESP> reply(d2i_TS_RESP(nullptr, &p, static_cast<long>(content.size())));
        ossl::clearErrors();
        // The decoder moves `p` past what it consumed. Only when that is the entire file does it
        // count as a reply; with bytes left over, the CMS attempt below decides.
        if (reply && p == bytes + content.size()) {
            result.kind = Kind::TimestampReply;
            const long status = ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(reply.get())));
            // 0 granted, 1 granted with modifications; anything else carries
            // no token.
            if (status == 0 || status == 1) result.cms = tokenOf(reply.get());
            // A refusal is not a parse error. Status 2, for example, leaves `cms` null and yields
            // a text ending in "(Status 2)", which checkSignatureFile later reports as
            // PELTO_E_TSA_REJECTED.
            if (!result.cms) {
                result.rejection =
                    "Der Zeitstempeldienst hat keinen Zeitstempel ausgestellt (Status " + std::to_string(status) + ").";
            }
            return result;
        }
    }
    result.cms = detail::parseCms(std::span(bytes, content.size()));
    CMS_ContentInfo* cms = result.cms.get();
    if (cms == nullptr || OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed) {
        throw Invalid(PELTO_E_FORMAT, "Die Signaturdatei enthält keine CMS-Signatur und keinen Zeitstempel.");
    }
    const ASN1_OBJECT* type = CMS_get0_eContentType(cms);
    ASN1_OCTET_STRING** embedded = CMS_get0_content(cms);
    // In a detached signature the slot for the content exists but holds null, so both pointers are
    // tested. An embedded document of zero bytes is a non-null string and still counts as content.
    const bool hasContent = embedded != nullptr && *embedded != nullptr;
    // The content type is looked at first, since a token embeds its TSTInfo and would otherwise
    // pass for an enveloping signature.
    if (type != nullptr && OBJ_obj2nid(type) == NID_id_smime_ct_TSTInfo) {
        result.kind = Kind::TimestampToken;
    } else {
        result.kind = hasContent ? Kind::Enveloping : Kind::Detached;
    }
    return result;
}

SignatureFile readSignatureFile(const std::filesystem::path& file)
{
    return parseSignatureFile(readSignatureBytes(file));
}

// Signature files of at most this many bytes are remembered.
constexpr std::size_t kRememberedFileSize = std::size_t{1} << 20;

// The signature file whose signer was asked for last, parsed. The parse is
// never handed to a check.
LastParse<SignatureFile>& rememberedFile()
{
    // Created on first use and never deleted, so it remains usable while other static objects are
    // destroyed at exit.
    static auto* const instance = new LastParse<SignatureFile>;
    return *instance;
}

// With `timestampOnly`, a file that is not a time stamp gives PELTO_E_FORMAT. A reply without a
// token passes this test, but its null `cms` makes signerFieldOf answer PELTO_E_SIG_NONE.
int fieldOf(const SignatureFile& signature, bool timestampOnly, std::string_view key, std::string& value)
{
    const bool timestamp = signature.kind == Kind::TimestampReply || signature.kind == Kind::TimestampToken;
    if (timestampOnly && !timestamp) return PELTO_E_FORMAT;
    return signerFieldOf(signature.cms.get(), key, value);
}

// The view points into `cms` and is valid only as long as that lives; callers keep the
// SignatureFile until the check is done.
std::string_view embeddedContent(CMS_ContentInfo* cms)
{
    ASN1_OCTET_STRING** content = CMS_get0_content(cms);
    if (content == nullptr || *content == nullptr) return {};
    return std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(*content)),
                            static_cast<std::size_t>(ASN1_STRING_length(*content)));
}

// Whether `document` holds exactly `content`.
bool sameContent(const std::filesystem::path& document, std::string_view content)
{
    std::string bytes;
    // The size of the content serves as the read limit. Against 10 embedded bytes, a document of
    // 12 fails with EFBIG and simply counts as different, while one of 8 is read and fails the
    // comparison. Other read errors throw, so an unreadable document is not reported as a
    // mismatch.
    if (!zv::platform::readFile(document, content.size(), bytes)) {
        if (errno == EFBIG) return false;
        throw Invalid(PELTO_E_INPUT_OPEN, "Das Dokument kann nicht gelesen werden.");
    }
    return bytes == content;
}

// Warnings count as passed here, so that checkSignatureFile still compares the document after one.
bool isValidOrWarning(const CheckStatus& status)
{
    return status.code == 0 || status.code == static_cast<int>(PELTO_CHECK_WARN_REVOCATION) ||
           status.code == static_cast<int>(PELTO_CHECK_WARN_QUALIFICATION);
}

CheckStatus failure(const Invalid& e) { return CheckStatus{e.code(), e.text(), false}; }

} // namespace

// The parsed signature stays in scope until the check returns, which the view of the embedded
// content relies on.
CheckStatus checkSignatureFile(const std::filesystem::path& document, const std::filesystem::path& signatureFile,
                               const CheckOptions& options)
{
    try {
        const SignatureFile signature = readSignatureFile(signatureFile);
        switch (signature.kind) {
        case Kind::Detached:
            return checkSignedData(signature.cms.get(), SignedContent::file(document), options).status;
        case Kind::Enveloping: {
            const std::string_view content = embeddedContent(signature.cms.get());
            CheckStatus status = checkSignedData(signature.cms.get(), SignedContent::bytes(content), options).status;
            // The signature is checked first, so its error takes precedence. A mismatch, on the
            // other hand, replaces a mere warning, since the signature then says nothing about
            // this document.
            if (isValidOrWarning(status) && !sameContent(document, content)) {
                return CheckStatus{PELTO_E_CONTENT_MISMATCH,
                                   "Der signierte Inhalt stimmt nicht mit dem Dokument überein.", false};
            }
            return status;
        }
        case Kind::TimestampReply:
        case Kind::TimestampToken:
            if (!signature.cms) return CheckStatus{PELTO_E_TSA_REJECTED, signature.rejection, false};
            return checkTimeStampToken(signature.cms.get(), SignedContent::file(document), options).status;
        }
        // Reached only if a Kind is added without a case above. It is not an Invalid, so it leaves
        // this function as an exception instead of becoming a status.
        throw std::logic_error("unknown kind of signature file");
    } catch (const Invalid& e) {
        return failure(e);
    }
}

// Parses the file just to learn its kind, then leaves the check to checkSignatureFile, which reads
// it again. A reply without a token passes the kind test and is reported there with the TSA's
// status.
CheckStatus checkTimestampFile(const std::filesystem::path& document, const std::filesystem::path& replyFile,
                               const CheckOptions& options)
{
    try {
        const SignatureFile signature = readSignatureFile(replyFile);
        if (signature.kind != Kind::TimestampReply && signature.kind != Kind::TimestampToken) {
            return CheckStatus{PELTO_E_FORMAT, "Die Datei ist keine Zeitstempel-Antwort und kein Zeitstempel.", false};
        }
    } catch (const Invalid& e) {
        return failure(e);
    }
    return checkSignatureFile(document, replyFile, options);
}

// There is no separate document to compare with: the result speaks for the embedded content alone.
CheckStatus checkEnvelopingFile(const std::filesystem::path& file, const CheckOptions& options)
{
    try {
        const SignatureFile signature = readSignatureFile(file);
        if (signature.kind != Kind::Enveloping) {
            return CheckStatus{PELTO_E_FORMAT, "Die Datei ist keine Signatur mit eingebettetem Dokument.", false};
        }
        const std::string_view content = embeddedContent(signature.cms.get());
        return checkSignedData(signature.cms.get(), SignedContent::bytes(content), options).status;
    } catch (const Invalid& e) {
        return failure(e);
    }
}

// Reads from the first signer only and verifies nothing, so a value may come from an invalid
// signature. `value` is cleared at the start and stays empty when an error is returned.
int signerFieldOf(CMS_ContentInfo* cms, std::string_view key, std::string& value)
{
    value.clear();
    if (cms == nullptr) return PELTO_E_SIG_NONE;
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
    if (signers == nullptr || sk_CMS_SignerInfo_num(signers) == 0) return PELTO_E_SIG_NONE;
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(signers, 0);

    // The length is compared first because a string_view need not end in a zero byte, and because
    // "HASHALGOX" would otherwise match on its first 8 characters. This key needs no certificate,
    // so it is answered before the search for one.
    if (key.size() == 8 && ::strncasecmp(key.data(), "HASHALGO", 8) == 0) {
        X509_ALGOR* algorithm = nullptr;
        CMS_SignerInfo_get0_algs(si, nullptr, nullptr, &algorithm, nullptr);
        const ASN1_OBJECT* object = nullptr;
        if (algorithm != nullptr) X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
        char oid[128] = {};
        const int n = object != nullptr ? OBJ_obj2txt(oid, sizeof oid, object, 1) : 0;
        // A length of 128 or more means the OID did not fit; it is refused instead of being
        // returned cut off.
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof oid) return PELTO_E_DAMAGED;
        value = oid;
        return PELTO_OK;
    }

    ossl::Ptr<STACK_OF(X509)> certs(CMS_get1_certs(cms));
    ossl::clearErrors();
    X509* signer = nullptr;
    for (int i = 0; certs && i < sk_X509_num(certs.get()) && signer == nullptr; ++i) {
        if (CMS_SignerInfo_cert_cmp(si, sk_X509_value(certs.get(), i)) == 0) signer = sk_X509_value(certs.get(), i);
    }
    if (signer == nullptr) return PELTO_E_SIGNER_CERT_MISSING;
    // `signer` is borrowed from `certs`, so the field has to be taken while the stack is in scope.
    // No result means a key certField does not answer, reported as an invalid argument.
    auto field = store::certField(signer, "", key);
    if (!field) return PELTO_E_INVALID_ARGUMENT;
    value = std::move(*field);
    return PELTO_OK;
}

int signerField(const std::filesystem::path& file, std::string_view key, bool timestampOnly, std::string& value)
{
    value.clear();
    try {
        // The file is read on each call, even when its parse is remembered: the bytes are what the
        // remembered parse is looked up by, so a changed file is not answered from an old one.
        const std::string bytes = readSignatureBytes(file);
        return rememberedFile().with(
            bytes, [&] { return parseSignatureFile(bytes); },
            [&](const SignatureFile& signature) { return fieldOf(signature, timestampOnly, key, value); },
            kRememberedFileSize);
    } catch (const Invalid& e) {
        return e.code();
    }
}

} // namespace peltoapi::verify
