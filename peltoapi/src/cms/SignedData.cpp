/*
 * Builds a detached CMS SignedData for one signer and cuts an encoded one into its fields. The
 * builder's constructor has OpenSSL lay out a partial structure with signer, certificates and the
 * attributes known beforehand. finish() then adds the attributes that depend on time and content,
 * has the SignatureKey sign their sorted encoding and stores the value in the signer info.
 * leadingFields() encodes the same structure and uses splitSignedData to pick out its first two
 * fields.
 */
#include "cms/SignedData.h"

#include "cms/CmsError.h"

#include "peltoapi.h"

#include <peltoapi/ossl/Ossl.h>
#include <zvplatform/der.h>

#include <openssl/cms.h>
#include <openssl/ess.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace peltoapi::cms {

namespace der = zv::platform::der;

namespace {

// Declared ahead because splitSignedData calls it before its definition in the second unnamed
// namespace block, which is the same namespace within this source.
SignedDataFields splitSignedDataDer(Bytes contentInfo);

// id-signedData, 1.2.840.113549.1.7.2, with its identifier and length octets.
constexpr std::array<unsigned char, 11> kSignedDataOid = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                          0xF7, 0x0D, 0x01, 0x07, 0x02};

// The DER encoding of `object`; an object that cannot be encoded is a bug.
template <class I2d, class T>
std::vector<unsigned char> encoded(I2d i2d, T* object, const char* what)
{
    std::vector<unsigned char> out = ossl::encode(i2d, object);
    if (out.empty()) throwOpenSsl(PELTO_E_INTERNAL, std::string("cannot encode ") + what);
    return out;
}

// The pointer is borrowed from cms. finish() looks the signer up again this way because the
// constructor does not keep it.
CMS_SignerInfo* onlySigner(CMS_ContentInfo* cms)
{
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
    if (signers == nullptr || sk_CMS_SignerInfo_num(signers) != 1) {
        throw CmsError(PELTO_E_INTERNAL, "the signed data holds no single signer");
    }
    return sk_CMS_SignerInfo_value(signers, 0);
}

// OpenSSL takes these lengths as int: 2147483647 still passes, while one more is refused instead
// of turning negative, where -1 has a meaning of its own.
int asLength(std::size_t size)
{
    if (size > static_cast<std::size_t>(INT32_MAX)) throw CmsError(PELTO_E_TOO_LARGE, "value too large");
    return static_cast<int>(size);
}

// OpenSSL copies the value, so the caller's buffer may go afterwards. A length of -1 says that
// value points to an ASN.1 object of the given type; any other length says that it points to raw
// bytes.
void addSignedAttribute(CMS_SignerInfo* si, int nid, int type, const void* value, int length, const char* what)
{
    if (CMS_signed_add1_attr_by_NID(si, nid, type, value, length) != 1) {
        throwOpenSsl(PELTO_E_INTERNAL, std::string("cannot add the ") + what + " attribute");
    }
}

// The signed attributes as the signature covers them: the DER SET OF, its
// elements in the order of their encodings.
std::vector<unsigned char> signedAttributesDer(CMS_SignerInfo* si)
{
    std::vector<std::vector<unsigned char>> attributes;
    for (int i = 0; i < CMS_signed_get_attr_count(si); ++i) {
        X509_ATTRIBUTE* attribute = CMS_signed_get_attr(si, i);
        attributes.push_back(encoded(i2d_X509_ATTRIBUTE, attribute, "a signed attribute"));
    }
    // Comparing vectors of unsigned bytes gives the order DER wants for a SET OF. Content type
    // starts 30 18, a UTCTime signing time 30 1C and a SHA-256 message digest 30 2F, so they end
    // up in that order however they were added.
    std::sort(attributes.begin(), attributes.end());
    std::size_t length = 0;
    for (const auto& a : attributes) length += a.size();
    // The signature covers the attributes under the SET tag 0x31, although the signer info carries
    // them under an implicit [0] tag.
    std::vector<unsigned char> out = der::header(0x31, length);
    for (const auto& a : attributes) out.insert(out.end(), a.begin(), a.end());
    return out;
}

} // namespace

// The nullptr for an unknown number may be handed on to SignedDataBuilder, whose constructor
// refuses it with PELTO_E_UNSUPPORTED_DIGEST.
const EVP_MD* digestOfNumber(int number) noexcept
{
    switch (number) {
    case PELTO_HASH_SHA1: return EVP_sha1();
    case PELTO_HASH_SHA256: return EVP_sha256();
    case PELTO_HASH_SHA384: return EVP_sha384();
    case PELTO_HASH_SHA512: return EVP_sha512();
    case PELTO_HASH_RIPEMD160: return EVP_ripemd160();
    default: return nullptr;
    }
}

// The result holds plain pointers into chain and takes no references, so the chain must outlive
// it. A null chain gives an empty list.
PreparedSigner prepareSigner(X509* certificate, stack_st_X509* chain)
{
    PreparedSigner prepared;
    if (chain != nullptr) {
        for (int i = 0; i < sk_X509_num(chain); ++i) {
            X509* further = sk_X509_value(chain, i);
            // Certificates are compared by content, not by address: a chain of signer, CA, CA,
            // root leaves CA and root.
            const auto same = [further](X509* c) { return X509_cmp(c, further) == 0; };
            if (same(certificate) || std::ranges::any_of(prepared.further, same)) continue;
            prepared.further.push_back(further);
        }
    }
    ossl::clearErrors();
    const ossl::Ptr<ESS_SIGNING_CERT_V2> signingCertificate(
        OSSL_ESS_signing_cert_v2_new_init(EVP_sha256(), certificate, nullptr, 0));
    if (!signingCertificate) throwOpenSsl(PELTO_E_INTERNAL, "cannot describe the signer's certificate");
    prepared.signingCertificate =
        encoded(i2d_ESS_SIGNING_CERT_V2, signingCertificate.get(), "the signing certificate");
    return prepared;
}

SignedDataBuilder::SignedDataBuilder(SignatureKey& key, const EVP_MD* md, SignedDataOptions options)
    : key_(key), md_(md), options_(std::move(options))
{
    if (md_ == nullptr) throw CmsError(PELTO_E_UNSUPPORTED_DIGEST, "no digest for the signature");
    X509* certificate = key_.certificate();
    EVP_PKEY* cmsKey = key_.cmsKey();
    if (certificate == nullptr || cmsKey == nullptr) throw CmsError(PELTO_E_INTERNAL, "a key without certificate");
    ossl::clearErrors();
    // A key that brings prepared data skips both the pair check and the work of prepareSigner.
    const PreparedSigner* prepared = key_.prepared();
    // Declared outside the branch so that prepared can point into it until the constructor ends.
    std::optional<PreparedSigner> own;
    if (prepared == nullptr) {
        if (X509_check_private_key(certificate, cmsKey) != 1) {
            ossl::clearErrors();
            throw CmsError(PELTO_E_KEY_MISMATCH, "the key does not belong to the signer's certificate");
        }
        prepared = &own.emplace(prepareSigner(certificate, key_.chain()));
    }
    // CMS_PARTIAL keeps OpenSSL from finalising the structure, which has neither signer nor
    // content yet.
    cms_.reset(CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_PARTIAL | CMS_DETACHED | CMS_BINARY));
    if (!cms_) throwOpenSsl(PELTO_E_INTERNAL, "cannot set up a signed data");
    // The signature is made by hand in finish(): OpenSSL's own signing step
    // would add a signing time whether asked for or not, and it cannot use a
    // key that lives on a card.
    CMS_SignerInfo* si = CMS_add1_signer(cms_.get(), certificate, cmsKey, md_,
                                         CMS_PARTIAL | CMS_BINARY | CMS_NOSMIMECAP);
    if (si == nullptr) {
        throwOpenSsl(PELTO_E_UNSUPPORTED_DIGEST,
                     std::string("the key cannot sign with ") + EVP_MD_get0_name(md_));
    }
    // The signer's own certificate is already in, put there by CMS_add1_signer; the list leaves it
    // out, so it is not added twice.
    for (X509* further : prepared->further) {
        if (CMS_add1_cert(cms_.get(), further) != 1) {
            throwOpenSsl(PELTO_E_INTERNAL, "cannot add a certificate of the chain");
        }
    }
    addSignedAttribute(si, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data), -1, "content type");
    // The bytes are a complete DER SEQUENCE with its header, so they go in as raw bytes with their
    // real length.
    addSignedAttribute(si, NID_id_smime_aa_signingCertificateV2, V_ASN1_SEQUENCE,
                       prepared->signingCertificate.data(), asLength(prepared->signingCertificate.size()),
                       "signing certificate");
}

SignedDataBuilder::~SignedDataBuilder() = default;

// Serves both states of the structure: unsigned for leadingFields() and signed at the end of
// finish().
std::vector<unsigned char> SignedDataBuilder::encode() const
{
    return encoded(i2d_CMS_ContentInfo, cms_.get(), "the signed data");
}

std::vector<unsigned char> SignedDataBuilder::leadingFields() const
{
    const std::vector<unsigned char> partial = encode();
    // The fields are views into partial, which therefore has a name and outlives them; the bytes
    // are copied out before it goes.
    const SignedDataFields fields = splitSignedData(partial);
    std::vector<unsigned char> out(fields.version.begin(), fields.version.end());
    out.insert(out.end(), fields.digestAlgorithms.begin(), fields.digestAlgorithms.end());
    return out;
}

std::vector<unsigned char> SignedDataBuilder::finish(Bytes contentDigest)
{
    if (finished_) throw CmsError(PELTO_E_INTERNAL, "a signed data is signed once only");
    // Set before anything can fail, so even a digest of the wrong length uses up the builder. A
    // second run could otherwise add attributes to a signer info that already has them.
    finished_ = true;
    if (contentDigest.size() != static_cast<std::size_t>(EVP_MD_get_size(md_))) {
        throw CmsError(PELTO_E_INVALID_ARGUMENT, "the content digest has the wrong length");
    }
    CMS_SignerInfo* si = onlySigner(cms_.get());
    if (options_.signingTime) {
        const ossl::Ptr<ASN1_TIME> now(X509_gmtime_adj(nullptr, 0));
        if (!now) throwOpenSsl(PELTO_E_INTERNAL, "no signing time");
        // The type is taken from the object because OpenSSL picks UTCTime for years up to 2049 and
        // GeneralizedTime from 2050 on.
        addSignedAttribute(si, NID_pkcs9_signingTime, now->type, now.get(), -1, "signing time");
    }
    addSignedAttribute(si, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, contentDigest.data(),
                       asLength(contentDigest.size()), "message digest");

    // Every signed attribute must be in place by now: one added later would not be covered, and
    // the signature would no longer verify. The key digests the encoding itself, so it gets the
    // bytes and not a hash.
    const std::vector<unsigned char> signature = key_.sign(md_, signedAttributesDer(si));
    if (ASN1_STRING_set(CMS_SignerInfo_get0_signature(si), signature.data(), asLength(signature.size())) != 1) {
        throw std::bad_alloc();
    }
    // The time stamp is over the signature value, so it can only follow it, and as an unsigned
    // attribute it leaves the signature valid. An empty token adds no attribute and the signature
    // is still returned.
    if (options_.signatureTimestamp) {
        const std::vector<unsigned char> token = options_.signatureTimestamp(signature);
        if (!token.empty() && CMS_unsigned_add1_attr_by_NID(si, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE,
                                                            token.data(), asLength(token.size())) != 1) {
            throwOpenSsl(PELTO_E_INTERNAL, "cannot add the signature time stamp");
        }
    }
    return encode();
}

std::vector<unsigned char> detachedSignedData(SignatureKey& key, const EVP_MD* md, Bytes contentDigest,
                                              const SignedDataOptions& options)
{
    SignedDataBuilder builder(key, md, options);
    return builder.finish(contentDigest);
}

// Turns the DER reader's own exception into a CmsError, so that callers handle bad input in one
// way.
SignedDataFields splitSignedData(Bytes contentInfo)
{
    try {
        return splitSignedDataDer(contentInfo);
    } catch (const der::Malformed& e) {
        throw CmsError(PELTO_E_FORMAT, e.what());
    }
}

namespace {

SignedDataFields splitSignedDataDer(Bytes contentInfo)
{
    const der::Element outer = der::read(contentInfo);
    const auto top = der::children(outer);
    // A ContentInfo has exactly two parts: the type, compared here with its tag and length octets,
    // and the content under the explicit [0] tag 0xA0.
    if (outer.tag != 0x30 || top.size() != 2 || !std::ranges::equal(top[0].whole, kSignedDataOid) ||
        top[1].tag != 0xA0) {
        throw CmsError(PELTO_E_FORMAT, "no signed data");
    }
    const auto explicitContent = der::children(top[1]);
    if (explicitContent.size() != 1 || explicitContent[0].tag != 0x30) throw CmsError(PELTO_E_FORMAT, "no signed data");
    const auto fields = der::children(explicitContent[0]);
    // Four fields are mandatory. The first three have fixed places at the front, but signerInfos
    // is taken from the back, as up to two optional fields may stand before it.
    if (fields.size() < 4 || fields[0].tag != 0x02 || fields[1].tag != 0x31 || fields[2].tag != 0x30 ||
        fields.back().tag != 0x31) {
        throw CmsError(PELTO_E_FORMAT, "signed data of an unknown shape");
    }
    SignedDataFields out;
    out.version = fields[0].whole;
    out.digestAlgorithms = fields[1].whole;
    out.encapContentInfo = fields[2].whole;
    out.signerInfos = fields.back().whole;
    // Visits only what lies between encapContentInfo and the last field: nothing for four fields,
    // indexes 3 and 4 for six.
    for (std::size_t i = 3; i + 1 < fields.size(); ++i) {
        // Certificates must come before crls and each may appear once; a repeat or the reverse
        // order ends in the error below. Empty works as the mark for absent because a stored field
        // includes its tag and length octets.
        if (fields[i].tag == 0xA0 && out.certificates.empty() && out.crls.empty()) {
            out.certificates = fields[i].whole;
        } else if (fields[i].tag == 0xA1 && out.crls.empty()) {
            out.crls = fields[i].whole;
        } else {
            throw CmsError(PELTO_E_FORMAT, "signed data of an unknown shape");
        }
    }
    return out;
}

} // namespace

} // namespace peltoapi::cms
