/*
 * Verifies the signers of a CMS SignedData and RFC 3161 time-stamp tokens against the content they
 * cover. Both public checks end in checkSigners, which takes the signers one by one through
 * algorithm, signature value, time, key usage, chain, certificate reference and, on request, OCSP.
 * A signer with a signature time stamp sends control through signatureTimestamp and checkToken
 * back into checkSigners, this time in the TSA role, which looks for no further stamp. Helpers
 * report a failed check by throwing Invalid, which checkSigners and checkToken turn into a
 * CheckStatus. Content travels as a SignedContent, a function from digest algorithm to digest, so
 * hashing waits until the algorithm is known.
 */
#include "verify/SignatureCheck.h"

#include "verify/Ocsp.h"

#include "Digest.h"
#include "peltoapi.h"
#include "trace/Trace.h"

#include <zvplatform/files.h>
#include <peltoapi/ossl/Ossl.h>

#include <openssl/cms.h>
#include <openssl/ess.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/ts.h>
#include <openssl/x509v3.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace peltoapi::verify {

namespace {

// Who signs, and what that asks of the signature.
struct Role {
    // Handed on to verifyChain; checkSigners also runs checkKeyUsage only when this is
    // Purpose::Signature.
    Purpose purpose = Purpose::Signature;
    // The ESS signing-certificate attribute must be there (RFC 3161 asks it
    // of every time-stamp token).
    bool requireEss = false;
    // A signature time stamp is looked for (not inside a time stamp).
    bool signatureTimestamp = true;
};

constexpr Role kSignerRole{};
// The final false ends the recursion: a token's own signer is checked without looking for a time
// stamp on it, and its time comes from the token.
constexpr Role kTsaRole{Purpose::TimeStamping, true, false};

// The last argument of OBJ_obj2txt asks for the dotted form even where OpenSSL knows a name. The
// result is the full length needed, not the length written, so a value of 128 or more means the
// text was cut off. An empty string is returned then, never a shortened OID that could be taken
// for another one.
std::string oidText(const ASN1_OBJECT* object)
{
    char buf[128] = {};
    const int n = OBJ_obj2txt(buf, sizeof buf, object, 1);
    return n > 0 && static_cast<std::size_t>(n) < sizeof buf ? std::string(buf) : std::string();
}

// Copies by explicit length, since digests and signature values may contain zero bytes. `s` must
// not be null.
std::string octets(const ASN1_STRING* s)
{
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                       static_cast<std::size_t>(ASN1_STRING_length(s)));
}

std::string textOf(const std::vector<unsigned char>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The result holds the raw digest bytes, not hex, so it compares directly with what octets() takes
// out of a signature.
std::string digestBytes(const EVP_MD* md, std::string_view data)
{
    Digest digest(md);
    digest.update(data);
    return textOf(digest.finish());
}

// Hashes the file in pieces of 64 KiB, so memory use does not grow with the document. Both a
// failed open and a failed read end in PELTO_E_INPUT_OPEN; a digest over part of a file is never
// returned.
std::string digestFile(const EVP_MD* md, const std::filesystem::path& path)
{
    const zv::platform::UniqueFd fd = zv::platform::openRegularFile(path);
    if (!fd.valid()) throw Invalid(PELTO_E_INPUT_OPEN, "Das Dokument kann nicht gelesen werden.");
    Digest digest(md);
    std::array<char, 1 << 16> buffer;
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            // A signal that interrupts the read is no read error; the loop tries again and nothing
            // has been added to the digest yet.
            if (errno == EINTR) continue;
            throw Invalid(PELTO_E_INPUT_OPEN, "Das Dokument kann nicht gelesen werden.");
        }
        digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    return textOf(digest.finish());
}

// The name a description gives a digest: OpenSSL's short name, else the
// dotted OID.
std::string digestName(const ASN1_OBJECT* object)
{
    // Unknown OIDs give NID_undef and fall through to the dotted form; a null object becomes "?",
    // so the error texts can be built in either case.
    const int nid = object != nullptr ? OBJ_obj2nid(object) : NID_undef;
    const char* name = nid != NID_undef ? OBJ_nid2sn(nid) : nullptr;
    if (name != nullptr) return name;
    return object != nullptr ? oidText(object) : std::string("?");
}

// The digest `algorithm` names, for the signature or time stamp `of`
// ("der Signatur", "des Zeitstempels"). A broken digest is refused as an
// unknown one is: whoever can make collisions could sign anything.
const EVP_MD* digestOf(const X509_ALGOR* algorithm, const char* of = "der Signatur")
{
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    // This test has to come before the lookup below: OpenSSL may still implement a broken digest
    // and would then return it like any other.
    if (object != nullptr && isBrokenDigest(OBJ_obj2nid(object))) {
        throw Invalid(PELTO_E_UNSUPPORTED_DIGEST, "Der Hash-Algorithmus " + digestName(object) + " " + of +
                                                      " gilt als gebrochen; die Prüfung erkennt ihn nicht an.");
    }
    // The EVP_MD belongs to OpenSSL; callers pass the pointer around and must not free it.
    const EVP_MD* md = object != nullptr ? EVP_get_digestbyobj(object) : nullptr;
    if (md == nullptr) {
        // A failed lookup can leave entries in OpenSSL's error queue, which a later takeErrors()
        // would report as the cause of something else.
        ossl::clearErrors();
        throw Invalid(PELTO_E_UNSUPPORTED_DIGEST,
                      "Der Hash-Algorithmus " + (object != nullptr ? oidText(object) : std::string("?")) + " " + of +
                          " wird nicht unterstützt.");
    }
    return md;
}

// The signature algorithm of a signer must not hash with a broken digest
// either (md5WithRSAEncryption, RSASSA-PSS over MD5).
void checkSignatureAlgorithm(const X509_ALGOR* algorithm)
{
    if (algorithm == nullptr || !usesBrokenDigest(algorithm)) return;
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    throw Invalid(PELTO_E_UNSUPPORTED_DIGEST, "Das Signaturverfahren " + digestName(object) +
                                                  " beruht auf einem gebrochenen Hash-Algorithmus; die Prüfung "
                                                  "erkennt es nicht an.");
}

// CMS_SignerInfo_cert_cmp returns 0 for a match, comparing by whichever identifier the signer info
// uses: issuer and serial number, or subject key identifier. The certificate returned is borrowed
// from `certs`, so the stack has to outlive its use. A null stack gives null.
X509* findSigner(CMS_SignerInfo* si, STACK_OF(X509)* certs)
{
    for (int i = 0; certs != nullptr && i < sk_X509_num(certs); ++i) {
        X509* cert = sk_X509_value(certs, i);
        if (CMS_SignerInfo_cert_cmp(si, cert) == 0) return cert;
    }
    return nullptr;
}

// Gives the value only when the attribute has exactly one. With none or several the result is
// null: signingTimeAttribute then treats the time as absent, while signatureTimestamp rejects the
// stamp as unreadable.
const ASN1_TYPE* attributeValue(X509_ATTRIBUTE* attribute)
{
    return attribute != nullptr && X509_ATTRIBUTE_count(attribute) == 1 ? X509_ATTRIBUTE_get0_type(attribute, 0)
                                                                        : nullptr;
}

// Reads the time the signer claims for itself, encoded as UTCTime or GeneralizedTime. An absent
// attribute or another type gives nullopt, and signerTime moves on to the current time.
std::optional<std::time_t> signingTimeAttribute(CMS_SignerInfo* si)
{
    const int at = CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1);
    if (at < 0) return std::nullopt;
    const ASN1_TYPE* value = attributeValue(CMS_signed_get_attr(si, at));
    if (value == nullptr) return std::nullopt;
    if (value->type == V_ASN1_UTCTIME) return toTime(value->value.utctime);
    if (value->type == V_ASN1_GENERALIZEDTIME) return toTime(value->value.generalizedtime);
    return std::nullopt;
}

// The signature value against the content's digest.
void verifySignatureValue(CMS_ContentInfo* cms, CMS_SignerInfo* si, X509* signer, const EVP_MD* md,
                          const std::string& digest)
{
    // CMS_SignerInfo_verify takes its public key from the certificate set here and would fail
    // without it. The signer info takes its own reference, so the caller's ownership is unchanged.
    CMS_SignerInfo_set1_signer_cert(si, signer);
    // With signed attributes, the signature value covers the encoded attributes and not the
    // content. The content is tied in only by the two comparisons that follow, of its type and of
    // its digest, so a good signature value alone proves nothing about the document.
    if (CMS_signed_get_attr_count(si) > 0) {
        if (CMS_SignerInfo_verify(si) != 1) {
            detail::trace(detail::kTraceInfo, "signature", "signed attributes: " + ossl::takeErrors());
            throw Invalid(PELTO_E_SIG_INVALID, "Der Signaturwert ist ungültig.");
        }
        // The -3 makes OpenSSL return null unless the attribute occurs once and has a single
        // value, so a second, contradicting content type cannot go unnoticed. The message digest
        // below is fetched under the same rule.
        const auto* type = static_cast<const ASN1_OBJECT*>(
            CMS_signed_get0_data_by_OBJ(si, OBJ_nid2obj(NID_pkcs9_contentType), -3, V_ASN1_OBJECT));
        if (type == nullptr || OBJ_cmp(type, CMS_get0_eContentType(cms)) != 0) {
            throw Invalid(PELTO_E_SIG_INVALID, "Der signierte Inhaltstyp passt nicht zum Inhalt der Signatur.");
        }
        const auto* messageDigest = static_cast<const ASN1_OCTET_STRING*>(
            CMS_signed_get0_data_by_OBJ(si, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
        if (messageDigest == nullptr)
            throw Invalid(PELTO_E_SIG_INVALID, "Den signierten Attributen fehlt der Hashwert.");
        // By now the attributes are known to be the signer's, so a difference here means changed
        // content. That is why it gets its own code, PELTO_E_SIG_MODIFIED, instead of
        // PELTO_E_SIG_INVALID.
        if (octets(messageDigest) != digest) {
            throw Invalid(PELTO_E_SIG_MODIFIED,
                          "Das Dokument wurde nach dem Signieren verändert: sein Hashwert ist nicht der signierte.");
        }
        ossl::clearErrors();
        return;
    }
    // No signed attributes: the value signs the content's digest itself.
    ossl::Ptr<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new(X509_get0_pubkey(signer), nullptr));
    // Borrowed from the signer info; it must not be freed here.
    const ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(si);
    // EVP_PKEY_verify expects the finished digest, not the data, and needs `md` to know which
    // algorithm made it. It returns 1 only for a match, 0 for a mismatch and a negative value for
    // an error, hence the comparison with 1 rather than a test for non-zero.
    if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1 ||
        EVP_PKEY_verify(ctx.get(), ASN1_STRING_get0_data(value), static_cast<std::size_t>(ASN1_STRING_length(value)),
                        reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) != 1) {
        detail::trace(detail::kTraceInfo, "signature", "signature value: " + ossl::takeErrors());
        throw Invalid(PELTO_E_SIG_INVALID, "Der Signaturwert passt nicht zum signierten Inhalt.");
    }
}

// Fetches a SEQUENCE attribute and decodes it with the given d2i function. A null DER value gives
// an empty T, while a value that does not decode throws, so a damaged certificate reference is not
// mistaken for a missing one.
template <class T, class Decode>
T decodeAttribute(CMS_SignerInfo* si, int nid, Decode decode)
{
    const auto* der =
        static_cast<const ASN1_STRING*>(CMS_signed_get0_data_by_OBJ(si, OBJ_nid2obj(nid), -3, V_ASN1_SEQUENCE));
    if (der == nullptr) return T();
    // The decoder advances the pointer it is given, so it gets this separate variable.
    const unsigned char* p = ASN1_STRING_get0_data(der);
    T value(decode(nullptr, &p, static_cast<long>(ASN1_STRING_length(der))));
    if (!value) {
        ossl::clearErrors();
        throw Invalid(PELTO_E_SIG_INVALID, "Der Zertifikatsverweis der Signatur ist beschädigt.");
    }
    return value;
}

// The ESS signing-certificate attribute (v1 or v2) against the chain, whose
// first certificate is the signer's.
void checkSigningCertificate(CMS_SignerInfo* si, STACK_OF(X509)* chain, bool required)
{
    // Version 1 identifies the certificate by a SHA-1 hash, version 2 can name another digest. A
    // signature may carry either or both, and what is there is checked.
    const auto v1 = decodeAttribute<ossl::Ptr<ESS_SIGNING_CERT>>(si, NID_id_smime_aa_signingCertificate, d2i_ESS_SIGNING_CERT);
    const auto v2 = decodeAttribute<ossl::Ptr<ESS_SIGNING_CERT_V2>>(si, NID_id_smime_aa_signingCertificateV2, d2i_ESS_SIGNING_CERT_V2);
    if (!v1 && !v2) {
        // Only the TSA role sets `required`; an ordinary signature without the attribute passes.
        if (required)
            throw Invalid(PELTO_E_SIG_INVALID, "Die Signatur nennt das Zertifikat ihres Unterzeichners nicht.");
        return;
    }
    // OpenSSL accepts null for one of the two versions. Zero and negative results are both
    // refused, which covers a mismatch as well as an error during the comparison.
    if (OSSL_ESS_check_signing_certs(v1.get(), v2.get(), chain, 1) <= 0) {
        detail::trace(detail::kTraceInfo, "signature", "ESS: " + ossl::takeErrors());
        throw Invalid(PELTO_E_SIG_INVALID,
                      "Das Zertifikat des Unterzeichners ist nicht das Zertifikat, das die Signatur nennt.");
    }
}

// Either of the two key usage bits is enough. A certificate with digitalSignature alone passes,
// one with only keyEncipherment is refused.
void checkKeyUsage(X509* signer)
{
    const std::uint32_t usage = X509_get_key_usage(signer);
    // Without a keyUsage extension the certificate is unrestricted. The flag decides this, because
    // X509_get_key_usage then returns a value with all bits set and not zero.
    if ((X509_get_extension_flags(signer) & EXFLAG_KUSAGE) == 0) return;
    if ((usage & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) == 0) {
        throw Invalid(PELTO_E_NO_SIGNING_KEY_USAGE,
                      "Das Zertifikat " + certLabel(signer) + " ist nicht für Signaturen ausgestellt.");
    }
}

// What checkToken needs from a token: the time for checking the TSA, the bytes the TSA signed, and
// the imprint with its digest algorithm for comparing the stamped content.
struct TokenInfo {
    ossl::Ptr<TS_TST_INFO> info;
    std::time_t time = 0;
    const EVP_MD* imprintMd = nullptr;
    std::string imprint;
    std::string_view content; // the encapsulated TSTInfo, valid while the token lives
};

// Unpacks the token without verifying anything; the values count only once checkSigners has
// accepted the signature over `content`. Structural defects throw PELTO_E_FORMAT, a digest that
// digestOf refuses throws PELTO_E_UNSUPPORTED_DIGEST.
TokenInfo readToken(CMS_ContentInfo* token)
{
    const auto invalid = [] { return Invalid(PELTO_E_FORMAT, "Die Datei enthält keinen lesbaren Zeitstempel."); };
    if (token == nullptr || OBJ_obj2nid(CMS_get0_type(token)) != NID_pkcs7_signed) throw invalid();
    const ASN1_OBJECT* type = CMS_get0_eContentType(token);
    ASN1_OCTET_STRING** content = CMS_get0_content(token);
    if (type == nullptr || OBJ_obj2nid(type) != NID_id_smime_ct_TSTInfo || content == nullptr || *content == nullptr) {
        throw invalid();
    }
    TokenInfo parsed;
    // Points into the token's own octet string, because the TSA signed exactly these bytes.
    // Encoding the parsed TSTInfo again could give different ones.
    parsed.content = std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(*content)),
                                      static_cast<std::size_t>(ASN1_STRING_length(*content)));
    const auto* p = reinterpret_cast<const unsigned char*>(parsed.content.data());
    parsed.info.reset(d2i_TS_TST_INFO(nullptr, &p, static_cast<long>(parsed.content.size())));
    if (!parsed.info) {
        ossl::clearErrors();
        throw invalid();
    }
    const auto time = toTime(TS_TST_INFO_get_time(parsed.info.get()));
    // A token without a usable time is refused, since checkSigners is to check the TSA at that
    // time.
    if (!time) throw invalid();
    parsed.time = *time;
    TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(parsed.info.get());
    parsed.imprintMd = digestOf(TS_MSG_IMPRINT_get_algo(imprint), "des Zeitstempels");
    parsed.imprint = octets(TS_MSG_IMPRINT_get_msg(imprint));
    return parsed;
}

// `trust`, when given, is the store of options.trustFolder that the check
// of the signature a time stamp belongs to has read already.
SignatureCheck checkSigners(CMS_ContentInfo* cms, const SignedContent& content, const CheckOptions& options,
                            const Role& role, std::optional<std::time_t> provenTime, const TrustStore* trust);
// Declared ahead of its definition because the calls form a cycle: checkSigners, signerTime,
// signatureTimestamp, checkToken and checkSigners again.
SignatureCheck checkToken(CMS_ContentInfo* token, const SignedContent& stamped, const CheckOptions& options,
                          const TrustStore* trust);

// The time a signature time stamp proves for the signer `si`; nullopt when
// the signer has none. A time stamp that is there must hold. Its chain
// ends at an anchor of `trust`, the signature's own trust folder.
std::optional<std::time_t> signatureTimestamp(CMS_SignerInfo* si, const CheckOptions& options,
                                              const TrustStore& trust)
{
    // The token sits in an unsigned attribute, which the signer's signature does not protect. It
    // therefore has to prove itself, by the TSA's signature and by its imprint of this signer's
    // signature value.
    const int at = CMS_unsigned_get_attr_by_NID(si, NID_id_smime_aa_timeStampToken, -1);
    if (at < 0) return std::nullopt;
    const ASN1_TYPE* value = attributeValue(CMS_unsigned_get_attr(si, at));
    ossl::Ptr<CMS_ContentInfo> token;
    if (value != nullptr && value->type == V_ASN1_SEQUENCE) {
        const unsigned char* p = ASN1_STRING_get0_data(value->value.sequence);
        token.reset(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(ASN1_STRING_length(value->value.sequence))));
    }
    // Whether decoding worked is told by `token` alone, so leftover OpenSSL errors are dropped in
    // both cases.
    ossl::clearErrors();
    if (!token) throw Invalid(PELTO_E_TIMESTAMP_INVALID, "Der Zeitstempel der Signatur kann nicht gelesen werden.");

    // The time stamp's own certificates are checked at its time, without a
    // revocation check: it stands for a moment in the past.
    CheckOptions stampOptions = options;
    // Both fields have to be reset, since crlCheck() also answers to the revocation bit in
    // `object` and not only to `method`.
    stampOptions.object = 0;
    stampOptions.method = PELTO_CHECK_METHOD_PLAIN;
    stampOptions.model = Model::Chain;
    // A signature time stamp covers the signature value, not the document. The string must stay
    // alive until checkToken returns, because SignedContent::bytes keeps only a view of it.
    const std::string signatureValue = octets(CMS_SignerInfo_get0_signature(si));
    SignatureCheck stamp = checkToken(token.get(), SignedContent::bytes(signatureValue), stampOptions, &trust);
    // Any non-zero code is refused here, warnings included, so a stamp with reservations never
    // supplies the signing time.
    if (stamp.status.code != 0 || !stamp.signingTime) {
        throw Invalid(PELTO_E_TIMESTAMP_INVALID, "Der Zeitstempel der Signatur ist ungültig: " + stamp.status.text);
    }
    return stamp.signingTime;
}

// The time the signer `si` is checked at: the one proven from outside,
// else that of its signature time stamp, else its signing-time attribute,
// else now.
std::time_t signerTime(CMS_SignerInfo* si, const CheckOptions& options, const Role& role,
                       std::optional<std::time_t> provenTime, const TrustStore& trust)
{
    // Each source is asked only when those before it gave nothing. With a stamp at 12:00 and a
    // signing-time attribute of 11:00, the result is 12:00. A stamp that is present but invalid
    // throws out of signatureTimestamp, so the check cannot fall back to the signer's own claim.
    std::optional<std::time_t> when = provenTime;
    if (!when && role.signatureTimestamp) when = signatureTimestamp(si, options, trust);
    if (!when) when = signingTimeAttribute(si);
    if (!when) when = std::time(nullptr);
    return *when;
}

// Asks the OCSP server about `signer`: a revocation throws; an unknown or
// stale state becomes `warning` (when there is none yet), an unusable
// answer is noted in `status`.
void checkOcsp(X509* signer, const ChainResult& chain, const TrustStore& trust, const CheckOptions& options,
               std::string& warning, CheckStatus& status)
{
    // The chain starts with the signer, so its issuer is at index 1. A chain of one certificate
    // has no such entry, and the signer is then passed as its own issuer.
    X509* issuer = sk_X509_num(chain.chain.get()) > 1 ? sk_X509_value(chain.chain.get(), 1) : signer;
    const OcspResult answer = askOcsp(signer, issuer, chain.chain.get(), trust, options.ocspUrl, options.network,
                                      options.ocspMaxAgeSeconds);
    detail::trace(answer.answer == OcspAnswer::Good ? detail::kTraceDebug : detail::kTraceWarning, "OCSP",
                  answer.note);
    switch (answer.answer) {
    case OcspAnswer::Good:
        break;
    case OcspAnswer::Revoked:
        // Throwing ends the whole check in checkSigners, whatever signers are left.
        throw Invalid(PELTO_E_CERT_REVOKED,
                      "Das Zertifikat " + certLabel(signer) + " wurde gesperrt (Auskunft des OCSP-Servers).");
    case OcspAnswer::Unknown:
        // The first warning is kept; later ones, also those for further signers, do not replace
        // it.
        if (warning.empty()) {
            warning = "Der OCSP-Server kennt das Zertifikat " + certLabel(signer) +
                      " nicht; sein Sperrstatus ist unbekannt.";
        }
        break;
    case OcspAnswer::Stale:
        if (warning.empty()) {
            warning = "Der Sperrstatus des Zertifikats " + certLabel(signer) +
                      " kann nicht geprüft werden: die Auskunft des OCSP-Servers ist nicht aktuell.";
        }
        break;
    case OcspAnswer::Unusable:
        // Sets only the flag: code and text stay as they are, and the caller can decide what a
        // missing answer means.
        status.ocspUnusable = true;
        break;
    }
}

// Takes the signers in order and stops at the first that fails, so a good result means all of them
// passed. `result` is filled along the way from the first signer; on failure the catch replaces
// just the status, and the signer, digest OID and time found so far still reach the caller.
SignatureCheck checkSigners(CMS_ContentInfo* cms, const SignedContent& content, const CheckOptions& options,
                            const Role& role, std::optional<std::time_t> provenTime, const TrustStore* given)
{
    SignatureCheck result;
    try {
        if (cms == nullptr || OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed) {
            throw Invalid(PELTO_E_SIG_NONE, "Die Datei enthält keine Signatur.");
        }
        STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
        if (signers == nullptr || sk_CMS_SignerInfo_num(signers) == 0) {
            throw Invalid(PELTO_E_SIG_NONE, "Die Signatur hat keinen Unterzeichner.");
        }
        // Both stacks hold their own references and are freed at the end of the block. The
        // `signer` pointers in the loop are borrowed from `certs`.
        ossl::Ptr<STACK_OF(X509)> certs(CMS_get1_certs(cms));
        ossl::Ptr<STACK_OF(X509_CRL)> crls(CMS_get1_crls(cms));
        ossl::clearErrors();
        std::optional<TrustStore> own;
        // Builds a store only when none was given. A signature time stamp receives the store of
        // the outer check, so both are measured against the same anchors and the trust folder is
        // not read twice.
        const TrustStore& trust = given != nullptr ? *given : own.emplace(options.trustFolder, certs.get());
        std::string warning;

        for (int i = 0; i < sk_CMS_SignerInfo_num(signers); ++i) {
            CMS_SignerInfo* si = sk_CMS_SignerInfo_value(signers, i);
            X509_ALGOR* digestAlgorithm = nullptr;
            X509_ALGOR* signatureAlgorithm = nullptr;
            CMS_SignerInfo_get0_algs(si, nullptr, nullptr, &digestAlgorithm, &signatureAlgorithm);
            X509* signer = findSigner(si, certs.get());
            // These fields are set before anything in the loop can throw, so an invalid signature
            // can still be described. The extra reference is needed because result.signer outlives
            // `certs`.
            if (i == 0) {
                const ASN1_OBJECT* object = nullptr;
                if (digestAlgorithm != nullptr) X509_ALGOR_get0(&object, nullptr, nullptr, digestAlgorithm);
                if (object != nullptr) result.digestOid = oidText(object);
                if (signer != nullptr && X509_up_ref(signer) == 1) result.signer.reset(signer);
            }
            if (signer == nullptr) {
                throw Invalid(PELTO_E_SIGNER_CERT_MISSING,
                              "Die Signatur enthält das Zertifikat ihres Unterzeichners nicht.");
            }
            if (digestAlgorithm == nullptr)
                throw Invalid(PELTO_E_SIG_INVALID, "Die Signatur nennt keinen Hash-Algorithmus.");
            const EVP_MD* md = digestOf(digestAlgorithm);
            checkSignatureAlgorithm(signatureAlgorithm);
            // The digest is made anew for each signer: two signers using SHA-256 over a file cause
            // it to be read and hashed twice.
            verifySignatureValue(cms, si, signer, md, content.digestWith(md));

            // Must follow verifySignatureValue: the signing-time attribute is worth reading only
            // once the signature over it holds. The time is stored before the chain check, so a
            // chain failure still reports it.
            const std::time_t when = signerTime(si, options, role, provenTime, trust);
            if (i == 0) result.signingTime = when;

            // A TSA certificate skips this test; its purpose goes to verifyChain through the
            // request.
            if (role.purpose == Purpose::Signature) checkKeyUsage(signer);
            ChainRequest request;
            request.signer = signer;
            request.untrusted = certs.get();
            request.crls = crls.get();
            request.model = options.model;
            request.signingTime = when;
            request.purpose = role.purpose;
            request.crlCheck = options.crlCheck();
            ChainResult chain = verifyChain(trust, request, options.network);
            // Needs the chain just built, whose first certificate is the signer's. The TSA role
            // also insists that the attribute exists.
            checkSigningCertificate(si, chain.chain.get(), role.requireEss);
            if (chain.revocationUnknown && warning.empty()) warning = chain.revocationNote;

            if (options.ocspCheck()) checkOcsp(signer, chain, trust, options, warning, result.status);
        }
        // Reached only when no signer failed, so a warning never hides an error. Code and text are
        // set one by one to keep the ocspUnusable flag that checkOcsp may have set.
        if (!warning.empty()) {
            result.status.code = static_cast<int>(PELTO_CHECK_WARN_REVOCATION);
            result.status.text = warning;
        }
    } catch (const Invalid& e) {
        // The new status also clears ocspUnusable, so after a failure that flag says nothing about
        // the OCSP server.
        result.status = CheckStatus{e.code(), e.text(), false};
    }
    ossl::clearErrors();
    return result;
}

} // namespace

SignedContent SignedContent::bytes(std::string_view data)
{
    return SignedContent([data](const EVP_MD* md) { return digestBytes(md, data); });
}

// The file is opened only when a digest is asked for, and again for each further one. An
// unreadable document therefore shows up during the check, not here.
SignedContent SignedContent::file(std::filesystem::path path)
{
    return SignedContent([path = std::move(path)](const EVP_MD* md) { return digestFile(md, path); });
}

// Hands out the stored value only for its own algorithm. With a SHA-256 value and a signer using
// SHA-512 it throws, because comparing the two would wrongly report a changed document.
SignedContent SignedContent::digest(int mdNid, std::string value)
{
    return SignedContent([mdNid, value = std::move(value)](const EVP_MD* md) {
        if (EVP_MD_get_type(md) != mdNid) {
            throw Invalid(PELTO_E_UNSUPPORTED_DIGEST, std::string("Die Signatur verwendet den Hash-Algorithmus ") +
                                                          EVP_MD_get0_name(md) +
                                                          ", der Hashwert des Dokuments liegt nur anders vor.");
        }
        return value;
    });
}

// Each digest request runs `feed` from the start into a fresh Digest, so `feed` must deliver the
// same bytes every time it is called.
SignedContent SignedContent::stream(std::function<void(const Chunk&)> feed)
{
    return SignedContent([feed = std::move(feed)](const EVP_MD* md) {
        Digest digest(md);
        feed(digest.sink());
        return textOf(digest.finish());
    });
}

std::string SignedContent::digestWith(const EVP_MD* md) const { return digest_(md); }

// True when CRL is chosen as the method, or when revocation is requested in `object` and OCSP does
// not already cover it. With object 0x1F, method 1 gives true and method 8 gives false; method 10
// (2 and 8) asks for both checks.
bool CheckOptions::crlCheck() const noexcept
{
    return (method & PELTO_CHECK_METHOD_CRL) != 0 || ((object & PELTO_CHECK_OBJECT_REVOCATION) != 0 && !ocspCheck());
}

bool CheckOptions::ocspCheck() const noexcept { return (method & PELTO_CHECK_METHOD_OCSP) != 0; }

// Without a proven time the signer's time comes from the signature itself, and without a given
// store checkSigners reads options.trustFolder.
SignatureCheck checkSignedData(CMS_ContentInfo* cms, const SignedContent& content, const CheckOptions& options)
{
    return checkSigners(cms, content, options, kSignerRole, std::nullopt, nullptr);
}

SignatureCheck checkTimeStampToken(CMS_ContentInfo* token, const SignedContent& stamped, const CheckOptions& options)
{
    return checkToken(token, stamped, options, nullptr);
}

namespace {

// Works in three steps: unpack the token, check the TSA's signature over the embedded TSTInfo at
// the token's time, then compare the imprint with the digest of `stamped`. `token` must live
// throughout, since info.content is a view into it.
SignatureCheck checkToken(CMS_ContentInfo* token, const SignedContent& stamped, const CheckOptions& options,
                          const TrustStore* trust)
{
    TokenInfo info;
    try {
        info = readToken(token);
    } catch (const Invalid& e) {
        SignatureCheck result;
        result.status = CheckStatus{e.code(), e.text(), false};
        return result;
    }
    SignatureCheck result =
        checkSigners(token, SignedContent::bytes(info.content), options, kTsaRole, info.time, trust);
    // A revocation warning does not end the check: the imprint still has to be compared, and a
    // mismatch then replaces the warning.
    if (result.status.code != 0 && result.status.code != static_cast<int>(PELTO_CHECK_WARN_REVOCATION)) return result;
    // digestWith can throw for an unreadable file or an unsuitable given digest. This happens
    // outside the try block of checkSigners, so it is caught here.
    try {
        if (stamped.digestWith(info.imprintMd) != info.imprint) {
            result.status = CheckStatus{PELTO_E_SIG_MODIFIED,
                                        "Das Dokument wurde nach dem Zeitstempel verändert: sein Hashwert ist nicht "
                                        "der gestempelte.",
                                        false};
        }
    } catch (const Invalid& e) {
        result.status = CheckStatus{e.code(), e.text(), false};
    }
    return result;
}

} // namespace

} // namespace peltoapi::verify
