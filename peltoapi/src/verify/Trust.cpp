#include "verify/Trust.h"

#include "verify/CheckStatus.h"

#include "peltoapi.h"
#include "trace/Trace.h"

#include <peltoapi/store/CertFields.h>

#include <zvplatform/files.h>

#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <span>
#include <utility>
#include <vector>

namespace peltoapi::verify {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxCrlBytes = 32u << 20;
constexpr std::size_t kMaxCertificateFileBytes = 4u << 20;
constexpr std::size_t kMaxCrlSources = 3;

// What the verification callback let pass: a CRL check that found no usable
// CRL. Everything else stops the verification. A CRL whose signature does
// not hold never gets this far (genuineCrls drops it), so a signature
// failure here stops the verification too.
struct CallbackState {
    bool crlMissing = false;
    int crlError = 0;
};

bool isCrlAvailabilityError(int error)
{
    switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_CRL:
    case X509_V_ERR_CRL_NOT_YET_VALID:
    case X509_V_ERR_CRL_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD:
    case X509_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD:
    case X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER:
    case X509_V_ERR_KEYUSAGE_NO_CRL_SIGN:
    case X509_V_ERR_DIFFERENT_CRL_SCOPE:
    case X509_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION:
    case X509_V_ERR_CRL_PATH_VALIDATION_ERROR:
        return true;
    default:
        return false;
    }
}

int verifyCallback(int ok, X509_STORE_CTX* ctx)
{
    if (ok != 0) return ok;
    const int error = X509_STORE_CTX_get_error(ctx);
    auto* state = static_cast<CallbackState*>(X509_STORE_CTX_get_app_data(ctx));
    if (state != nullptr && isCrlAvailabilityError(error)) {
        state->crlMissing = true;
        state->crlError = error;
        return 1;
    }
    return 0;
}

bool looksLikePem(const std::string& data) { return data.find("-----BEGIN ") != std::string::npos; }

// The certificates a signature carries, decoded already, with their DER
// encodings. Decoding a certificate decodes its public key, which costs
// OpenSSL far more than reading the file: a trust file that holds one of
// them byte for byte takes that object instead. The bytes are the whole
// certificate, so the object is the one a decode would give; a file with
// anything more (the trust settings of a "TRUSTED CERTIFICATE") is decoded.
class Decoded {
public:
    explicit Decoded(STACK_OF(X509)* certificates)
    {
        for (int i = 0; certificates != nullptr && i < sk_X509_num(certificates); ++i) {
            X509* cert = sk_X509_value(certificates, i);
            std::vector<unsigned char> der = ossl::encode(i2d_X509, cert);
            if (!der.empty()) known_.emplace_back(cert, std::move(der));
        }
        ossl::clearErrors();
    }

    // The certificate whose encoding is `data` (all of it when `whole`,
    // else its start, as d2i_X509 reads the first of what follows), with a
    // reference for the caller; nullptr when none is.
    X509* take(std::span<const unsigned char> data, bool whole) const
    {
        for (const auto& [cert, der] : known_) {
            if (data.size() < der.size() || (whole && data.size() != der.size())) continue;
            if (std::equal(der.begin(), der.end(), data.begin()) && X509_up_ref(cert) == 1) return cert;
        }
        return nullptr;
    }

private:
    std::vector<std::pair<X509*, std::vector<unsigned char>>> known_;
};

std::span<const unsigned char> bytesOf(const std::string& data)
{
    return {reinterpret_cast<const unsigned char*>(data.data()), data.size()};
}

// Every certificate of a PEM text (also "TRUSTED CERTIFICATE"), or the one
// of a DER file, as trust anchors. The PEM blocks are read as
// PEM_read_bio_X509_AUX reads them: blocks of other kinds are passed over,
// and the first block that cannot be read ends the file.
void addCertificates(X509_STORE* store, const std::string& data, const fs::path& path, const Decoded& decoded)
{
    int added = 0;
    const auto add = [&](X509* cert) {
        const ossl::Ptr<X509> owned(cert);
        if (X509_STORE_add_cert(store, cert) == 1) ++added;
    };
    if (looksLikePem(data)) {
        ossl::Ptr<BIO> bio(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
        if (!bio) throw std::bad_alloc();
        for (;;) {
            unsigned char* raw = nullptr;
            long length = 0;
            if (PEM_bytes_read_bio(&raw, &length, nullptr, PEM_STRING_X509_TRUSTED, bio.get(), ossl::noPrompt,
                                   nullptr) != 1) {
                break;
            }
            const ossl::Ptr<unsigned char> block(raw);
            X509* cert = decoded.take({raw, static_cast<std::size_t>(length)}, true);
            if (cert == nullptr) {
                const unsigned char* p = raw;
                cert = d2i_X509_AUX(nullptr, &p, length);
            }
            if (cert == nullptr) break;
            add(cert);
        }
    } else {
        X509* cert = decoded.take(bytesOf(data), false);
        if (cert == nullptr) {
            const auto* p = reinterpret_cast<const unsigned char*>(data.data());
            cert = d2i_X509(nullptr, &p, static_cast<long>(data.size()));
        }
        if (cert != nullptr) add(cert);
    }
    ossl::clearErrors();
    if (added == 0) detail::trace(detail::kTraceWarning, "trust", path.string() + ": no certificate");
}

bool sameCrl(STACK_OF(X509_CRL)* crls, X509_CRL* crl)
{
    for (int i = 0; i < sk_X509_CRL_num(crls); ++i) {
        if (X509_CRL_match(sk_X509_CRL_value(crls, i), crl) == 0) return true;
    }
    return false;
}

// Takes `crl` into `crls` unless it is there already.
void keepCrl(STACK_OF(X509_CRL)* crls, ossl::Ptr<X509_CRL> crl)
{
    if (sameCrl(crls, crl.get())) return;
    if (sk_X509_CRL_push(crls, crl.get()) <= 0) throw std::bad_alloc();
    crl.release();
}

void addCrls(STACK_OF(X509_CRL)* crls, const std::string& data, const fs::path& path)
{
    const int before = sk_X509_CRL_num(crls);
    if (looksLikePem(data)) {
        ossl::Ptr<BIO> bio(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
        if (!bio) throw std::bad_alloc();
        while (X509_CRL* crl = PEM_read_bio_X509_CRL(bio.get(), nullptr, ossl::noPrompt, nullptr))
            keepCrl(crls, ossl::Ptr<X509_CRL>(crl));
    } else {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data());
        if (X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(data.size()))) keepCrl(crls, ossl::Ptr<X509_CRL>(crl));
    }
    ossl::clearErrors();
    if (sk_X509_CRL_num(crls) == before) detail::trace(detail::kTraceDebug, "trust", path.string() + ": no new CRL");
}

enum class TrustFile { Other, Certificates, Crls };

// What a file of the trust folder holds, by its name: *.pem, *.crt and *.cer
// certificates, *.crl CRLs; the names `openssl rehash` gives: HASH.N
// certificates, HASH.rN CRLs (HASH eight hexadecimal digits).
TrustFile trustFileKind(const std::string& name)
{
    if (name.empty() || name.front() == '.') return TrustFile::Other;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return TrustFile::Other;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "pem" || extension == "crt" || extension == "cer") return TrustFile::Certificates;
    if (extension == "crl") return TrustFile::Crls;
    const auto isHex = [](unsigned char c) { return std::isxdigit(c) != 0; };
    const auto isDigit = [](unsigned char c) { return std::isdigit(c) != 0; };
    if (dot != 8 || !std::all_of(name.begin(), name.begin() + 8, isHex)) return TrustFile::Other;
    const bool crl = !extension.empty() && extension.front() == 'r';
    const std::string number = crl ? extension.substr(1) : extension;
    if (number.empty() || !std::all_of(number.begin(), number.end(), isDigit)) return TrustFile::Other;
    return crl ? TrustFile::Crls : TrustFile::Certificates;
}

// The store never looks up CRLs of its own: every CRL a check uses is
// handed to it, checked, by verifyChain.
STACK_OF(X509_CRL)* noStoreCrls(const X509_STORE_CTX*, const X509_NAME*) { return nullptr; }

std::vector<std::string> distributionPointUrls(X509* cert)
{
    std::vector<std::string> urls;
    ossl::Ptr<CRL_DIST_POINTS> points(
        static_cast<STACK_OF(DIST_POINT)*>(X509_get_ext_d2i(cert, NID_crl_distribution_points, nullptr, nullptr)));
    if (!points) return urls;
    for (int i = 0; i < sk_DIST_POINT_num(points.get()); ++i) {
        const DIST_POINT* point = sk_DIST_POINT_value(points.get(), i);
        if (point->distpoint == nullptr || point->distpoint->type != 0) continue;
        const GENERAL_NAMES* names = point->distpoint->name.fullname;
        for (int k = 0; k < sk_GENERAL_NAME_num(names); ++k) {
            const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, k);
            if (name->type != GEN_URI) continue;
            const ASN1_IA5STRING* uri = name->d.uniformResourceIdentifier;
            std::string url(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                            static_cast<std::size_t>(ASN1_STRING_length(uri)));
            if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) urls.push_back(std::move(url));
        }
    }
    return urls;
}

ossl::Ptr<X509_CRL> parseCrl(const std::string& body)
{
    const auto* p = reinterpret_cast<const unsigned char*>(body.data());
    ossl::Ptr<X509_CRL> crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(body.size())));
    if (!crl) {
        ossl::Ptr<BIO> bio(BIO_new_mem_buf(body.data(), static_cast<int>(body.size())));
        if (bio) crl.reset(PEM_read_bio_X509_CRL(bio.get(), nullptr, ossl::noPrompt, nullptr));
    }
    ossl::clearErrors();
    return crl;
}

// The CRLs of the signer certificate's distribution points; the first
// source that answers with a CRL is enough.
void downloadCrls(X509* cert, STACK_OF(X509_CRL)* into, const NetworkOptions& network)
{
    const auto urls = distributionPointUrls(cert);
    for (std::size_t i = 0; i < urls.size() && i < kMaxCrlSources; ++i) {
        const HttpReply reply = httpGet(urls[i], network, kMaxCrlBytes);
        if (!reply.ok) {
            detail::trace(detail::kTraceWarning, "CRL", urls[i] + ": " + reply.error);
            continue;
        }
        ossl::Ptr<X509_CRL> crl = parseCrl(reply.body);
        if (!crl) {
            detail::trace(detail::kTraceWarning, "CRL", urls[i] + ": no CRL in the answer");
            continue;
        }
        keepCrl(into, std::move(crl));
        detail::trace(detail::kTraceDebug, "CRL", urls[i] + ": loaded");
        return;
    }
}

// The CRLs of `sources` that `issuer` issued and signed: the issuer's name,
// a signature that verifies with its key, and no broken digest. Every other
// CRL is dropped here, so that OpenSSL, which picks the newest CRL before
// it looks at signatures, never sees a forged one.
ossl::Ptr<STACK_OF(X509_CRL)> genuineCrls(X509* issuer, std::initializer_list<STACK_OF(X509_CRL)*> sources)
{
    ossl::Ptr<STACK_OF(X509_CRL)> kept(sk_X509_CRL_new_null());
    if (!kept) throw std::bad_alloc();
    EVP_PKEY* key = X509_get0_pubkey(issuer);
    for (STACK_OF(X509_CRL)* source : sources) {
        for (int i = 0; source != nullptr && i < sk_X509_CRL_num(source); ++i) {
            X509_CRL* crl = sk_X509_CRL_value(source, i);
            if (X509_NAME_cmp(X509_CRL_get_issuer(crl), X509_get_subject_name(issuer)) != 0) continue;
            const X509_ALGOR* algorithm = nullptr;
            X509_CRL_get0_signature(crl, nullptr, &algorithm);
            if (algorithm == nullptr || usesBrokenDigest(algorithm)) {
                detail::trace(detail::kTraceWarning, "CRL",
                              "a CRL of " + certLabel(issuer) + " is dropped: it is signed with a broken digest");
                continue;
            }
            if (key == nullptr || X509_CRL_verify(crl, key) != 1) {
                detail::trace(detail::kTraceWarning, "CRL",
                              "a CRL of " + certLabel(issuer) +
                                  " is dropped: its signature does not verify with the issuer's key: " +
                                  ossl::takeErrors("wrong signature"));
                continue;
            }
            if (sameCrl(kept.get(), crl)) continue;
            if (sk_X509_CRL_push(kept.get(), crl) <= 0) throw std::bad_alloc();
            X509_CRL_up_ref(crl);
        }
    }
    ossl::clearErrors();
    return kept;
}

std::string validityText(const X509* cert)
{
    const auto from = toTime(X509_get0_notBefore(cert));
    const auto until = toTime(X509_get0_notAfter(cert));
    return "gültig vom " + (from ? formatTime(*from) : std::string("?")) + " bis " +
           (until ? formatTime(*until) : std::string("?"));
}

bool validAt(const X509* cert, std::time_t when)
{
    const auto from = toTime(X509_get0_notBefore(cert));
    const auto until = toTime(X509_get0_notAfter(cert));
    return from && until && *from <= when && when <= *until;
}

// Where a chain that reaches no anchor ends: the last certificate found and
// the issuer that the trust folder lacks, so that an operator knows which
// certificate to drop there (or which one a signature should carry).
std::string missingIssuerText(int error, X509* last, const TrustStore& trust)
{
    switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        break;
    default:
        return std::string();
    }
    const std::string folder = trust.folder().empty() ? std::string("(kein Vertrauensordner eingestellt)")
                                                      : trust.folder().string();
    const std::string issuer = store::formatName(X509_get_issuer_name(last));
    if ((X509_get_extension_flags(last) & EXFLAG_SS) != 0) {
        return " Die Kette endet beim selbst ausgestellten Zertifikat " + certLabel(last) +
               ", das nicht im Vertrauensordner " + folder + " liegt.";
    }
    return " Die Kette endet beim Zertifikat " + certLabel(last) + "; sein Aussteller \xC2\xBB" + issuer +
           "\xC2\xAB liegt weder in der Signatur noch im Vertrauensordner " + folder + ".";
}

[[noreturn]] void chainFailure(X509_STORE_CTX* ctx, const ChainRequest& request, const TrustStore& trust)
{
    const int error = X509_STORE_CTX_get_error(ctx);
    X509* current = X509_STORE_CTX_get_current_cert(ctx);
    if (current == nullptr) current = request.signer;
    detail::trace(detail::kTraceInfo, "chain",
                  std::string("verification failed at depth ") + std::to_string(X509_STORE_CTX_get_error_depth(ctx)) +
                      ": " + X509_verify_cert_error_string(error));
    ossl::clearErrors();
    const std::string label = certLabel(current);
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        throw Invalid(PELTO_E_CERT_EXPIRED,
                      "Das Zertifikat " + label + " ist abgelaufen (" + validityText(current) + ").");
    case X509_V_ERR_CERT_NOT_YET_VALID:
        throw Invalid(PELTO_E_CERT_EXPIRED,
                      "Das Zertifikat " + label + " ist noch nicht gültig (" + validityText(current) + ").");
    case X509_V_ERR_CERT_REVOKED:
        throw Invalid(PELTO_E_CERT_REVOKED, "Das Zertifikat " + label + " wurde gesperrt.");
    case X509_V_ERR_INVALID_PURPOSE:
        throw Invalid(PELTO_E_NO_SIGNING_KEY_USAGE,
                      request.purpose == Purpose::TimeStamping
                          ? "Das Zertifikat " + label + " ist nicht für Zeitstempel zugelassen."
                          : "Das Zertifikat " + label + " ist für diesen Zweck nicht zugelassen.");
    default:
        throw Invalid(PELTO_E_CHAIN, "Für das Zertifikat " + label +
                                         " lässt sich keine Kette zu einem vertrauenswürdigen "
                                         "Stammzertifikat bilden." +
                                         missingIssuerText(error, current, trust));
    }
}

} // namespace

TrustStore::TrustStore(const std::filesystem::path& folder, STACK_OF(X509)* carried)
    : folder_(folder), store_(X509_STORE_new()), crls_(sk_X509_CRL_new_null())
{
    if (!store_ || !crls_) throw std::bad_alloc();
    X509_STORE_set_lookup_crls(store_.get(), noStoreCrls);
    if (folder.empty()) return;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        detail::trace(detail::kTraceWarning, "trust", folder.string() + ": " + ec.message());
        return;
    }
    std::vector<fs::path> files;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        files.push_back(it->path());
    }
    // The same anchors in the same order whatever order the folder lists.
    std::sort(files.begin(), files.end());
    // A folder laid out for OpenSSL names each file a second time by its
    // subject's hash: a file is read once, whatever its names.
    std::set<std::pair<dev_t, ino_t>> read;
    const Decoded decoded(carried);
    for (const fs::path& path : files) {
        const TrustFile kind = trustFileKind(path.filename().string());
        if (kind == TrustFile::Other) continue;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && !read.emplace(st.st_dev, st.st_ino).second) continue;
        std::string data;
        std::string why;
        if (!zv::platform::readFile(path, kind == TrustFile::Crls ? kMaxCrlBytes : kMaxCertificateFileBytes, data,
                                    &why)) {
            detail::trace(detail::kTraceWarning, "trust", why + "; not used");
            continue;
        }
        if (kind == TrustFile::Certificates) {
            addCertificates(store_.get(), data, path, decoded);
        } else {
            addCrls(crls_.get(), data, path);
        }
    }
    ossl::clearErrors();
}

namespace {

// Sets `ctx` up for one verification of the request's chain; with `crls`
// (then owned by the caller and alive until the verification ends) the
// signer's certificate is checked against them and no others.
void prepare(X509_STORE_CTX* ctx, const TrustStore& trust, const ChainRequest& request, STACK_OF(X509_CRL)* crls,
             CallbackState* state)
{
    if (X509_STORE_CTX_init(ctx, trust.get(), request.signer, request.untrusted) != 1) {
        throw std::runtime_error("X509_STORE_CTX_init: " + ossl::takeErrors());
    }
    unsigned long flags = 0;
    if (request.model == Model::Chain) flags |= X509_V_FLAG_NO_CHECK_TIME;
    if (crls != nullptr) flags |= X509_V_FLAG_CRL_CHECK;
    if (X509_VERIFY_PARAM_set_flags(X509_STORE_CTX_get0_param(ctx), flags) != 1) {
        throw std::runtime_error("X509_VERIFY_PARAM_set_flags: " + ossl::takeErrors());
    }
    // Without its purpose the chain would pass for anything: fail closed.
    if (X509_STORE_CTX_set_purpose(ctx, request.purpose == Purpose::TimeStamping ? X509_PURPOSE_TIMESTAMP_SIGN
                                                                                  : X509_PURPOSE_ANY) != 1) {
        throw std::runtime_error("X509_STORE_CTX_set_purpose: " + ossl::takeErrors());
    }
    if (crls != nullptr) {
        X509_STORE_CTX_set0_crls(ctx, crls);
        if (X509_STORE_CTX_set_app_data(ctx, state) != 1) {
            throw std::runtime_error("X509_STORE_CTX_set_app_data: " + ossl::takeErrors());
        }
        X509_STORE_CTX_set_verify_cb(ctx, verifyCallback);
    }
}

// The chain model: the signer's certificate at the signing time, each CA
// certificate at the start of validity of the one it issued.
void checkChainModel(STACK_OF(X509)* chain, std::time_t signingTime)
{
    std::time_t when = signingTime;
    for (int i = 0; i < sk_X509_num(chain); ++i) {
        X509* cert = sk_X509_value(chain, i);
        if (!validAt(cert, when)) {
            throw Invalid(PELTO_E_CERT_EXPIRED, "Das Zertifikat " + certLabel(cert) + " war am " + formatTime(when) +
                                                    " nicht gültig (" + validityText(cert) + ").");
        }
        const auto start = toTime(X509_get0_notBefore(cert));
        if (!start)
            throw Invalid(PELTO_E_CERT_EXPIRED, "Das Zertifikat " + certLabel(cert) + " hat keine lesbare Gültigkeit.");
        when = *start;
    }
}

} // namespace

ChainResult verifyChain(const TrustStore& trust, const ChainRequest& request, const NetworkOptions& network)
{
    ossl::Ptr<X509_STORE_CTX> ctx(X509_STORE_CTX_new());
    if (!ctx) throw std::bad_alloc();
    prepare(ctx.get(), trust, request, nullptr, nullptr);
    if (X509_verify_cert(ctx.get()) <= 0) chainFailure(ctx.get(), request, trust);
    ossl::clearErrors();

    ChainResult result;
    result.chain.reset(X509_STORE_CTX_get1_chain(ctx.get()));
    if (!result.chain || sk_X509_num(result.chain.get()) < 1) throw std::runtime_error("verified chain is empty");
    if (request.model == Model::Chain) checkChainModel(result.chain.get(), request.signingTime);
    if (!request.crlCheck) return result;

    // The certificate chains to an anchor: only now may it send us to its
    // distribution points.
    ossl::Ptr<STACK_OF(X509_CRL)> downloaded(sk_X509_CRL_new_null());
    if (!downloaded) throw std::bad_alloc();
    downloadCrls(request.signer, downloaded.get(), network);
    X509* issuer = sk_X509_num(result.chain.get()) > 1 ? sk_X509_value(result.chain.get(), 1) : request.signer;
    const ossl::Ptr<STACK_OF(X509_CRL)> crls = genuineCrls(issuer, {trust.crls(), request.crls, downloaded.get()});

    ossl::Ptr<X509_STORE_CTX> crlCtx(X509_STORE_CTX_new());
    if (!crlCtx) throw std::bad_alloc();
    CallbackState state;
    prepare(crlCtx.get(), trust, request, crls.get(), &state);
    if (X509_verify_cert(crlCtx.get()) <= 0) chainFailure(crlCtx.get(), request, trust);
    ossl::clearErrors();
    if (state.crlMissing) {
        result.revocationUnknown = true;
        result.revocationNote = "Der Sperrstatus des Zertifikats " + certLabel(request.signer) +
                                " kann nicht geprüft werden: keine gültige Sperrliste verfügbar.";
        detail::trace(detail::kTraceWarning, "chain",
                      std::string("CRL check incomplete: ") + X509_verify_cert_error_string(state.crlError));
    }
    return result;
}

bool isBrokenDigest(int mdNid) noexcept
{
    return mdNid == NID_md2 || mdNid == NID_md4 || mdNid == NID_md5 || mdNid == NID_md5_sha1;
}

bool usesBrokenDigest(const X509_ALGOR* signatureAlgorithm)
{
    const ASN1_OBJECT* object = nullptr;
    int parameterType = V_ASN1_UNDEF;
    const void* parameter = nullptr;
    X509_ALGOR_get0(&object, &parameterType, &parameter, signatureAlgorithm);
    const int nid = object != nullptr ? OBJ_obj2nid(object) : NID_undef;
    if (nid == NID_rsassaPss) {
        // The digest and the mask generation's digest are parameters;
        // without parameters both are SHA-1.
        if (parameterType != V_ASN1_SEQUENCE || parameter == nullptr) return false;
        const auto* sequence = static_cast<const ASN1_STRING*>(parameter);
        const unsigned char* p = ASN1_STRING_get0_data(sequence);
        const ossl::Ptr<RSA_PSS_PARAMS> pss(d2i_RSA_PSS_PARAMS(nullptr, &p, ASN1_STRING_length(sequence)));
        ossl::clearErrors();
        if (!pss) return false; // unreadable: the signature cannot verify anyway
        const auto digestNid = [](const X509_ALGOR* algorithm) {
            const ASN1_OBJECT* digest = nullptr;
            if (algorithm != nullptr) X509_ALGOR_get0(&digest, nullptr, nullptr, algorithm);
            return digest != nullptr ? OBJ_obj2nid(digest) : NID_sha1;
        };
        if (isBrokenDigest(digestNid(pss->hashAlgorithm))) return true;
        if (pss->maskGenAlgorithm != nullptr) {
            const void* mgfParameter = nullptr;
            int mgfType = V_ASN1_UNDEF;
            X509_ALGOR_get0(nullptr, &mgfType, &mgfParameter, pss->maskGenAlgorithm);
            if (mgfType == V_ASN1_SEQUENCE && mgfParameter != nullptr) {
                const auto* mgf = static_cast<const ASN1_STRING*>(mgfParameter);
                const unsigned char* q = ASN1_STRING_get0_data(mgf);
                const ossl::Ptr<X509_ALGOR> mgfDigest(d2i_X509_ALGOR(nullptr, &q, ASN1_STRING_length(mgf)));
                ossl::clearErrors();
                if (mgfDigest && isBrokenDigest(digestNid(mgfDigest.get()))) return true;
            }
        }
        return false;
    }
    int mdNid = NID_undef;
    int pkeyNid = NID_undef;
    if (nid != NID_undef && OBJ_find_sigid_algs(nid, &mdNid, &pkeyNid) == 1) return isBrokenDigest(mdNid);
    return isBrokenDigest(nid);
}

std::optional<std::time_t> toTime(const ASN1_TIME* time)
{
    if (time == nullptr) return std::nullopt;
    std::tm tm{};
    if (ASN1_TIME_to_tm(time, &tm) != 1) {
        ossl::clearErrors();
        return std::nullopt;
    }
    return ::timegm(&tm);
}

std::string formatTime(std::time_t time)
{
    std::tm tm{};
    if (::localtime_r(&time, &tm) == nullptr) return "?";
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y.%m.%d %H:%M:%S", &tm);
    return buf;
}

} // namespace peltoapi::verify
