#include "Commands.h"
#include "Support.h"

#include <OpenSslDigest.h>
#include <peltodemail/CBase64.h>
#include <peltodemail/CPeltoDemail.h>
#include <peltodemail/DeMail.h>
#include <peltodemail/DeMailVerifier.h>
#include <zvplatform/files.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zvtool {

namespace {

constexpr const char* kUsageText =
    "usage: zvtool demail show FILE [--range START:END]\n"
    "       zvtool demail verify FILE [--range START:END]\n"
    "       zvtool demail items BOX\n"
    "       zvtool demail extract BOX OUT START END\n"
    "       zvtool demail export FILE [--range START:END] --sig F --cert F --data F\n"
    "       zvtool demail dump FILE OUTDIR [START END]\n";

int usage()
{
    std::fputs(kUsageText, stderr);
    return kUsage;
}

bool parseRange(const std::string& text, long& start, long& end)
{
    const std::size_t colon = text.find(':');
    return colon != std::string::npos && parseLong(text.substr(0, colon), start) &&
           parseLong(text.substr(colon + 1), end);
}

// FILE [--range START:END] and the named options in `names`, each with one
// value; false for anything else.
struct Options {
    std::string file;
    long start = -1;
    long end = -1;
    std::map<std::string, std::string> named;
};

bool parseOptions(const Args& args, const std::vector<std::string>& names, Options& options)
{
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--range" && i + 1 < args.size()) {
            if (!parseRange(args[++i], options.start, options.end)) return false;
        } else if (arg.rfind("--", 0) == 0 && i + 1 < args.size() &&
                   std::find(names.begin(), names.end(), arg.substr(2)) != names.end()) {
            options.named[arg.substr(2)] = args[++i];
        } else if (options.file.empty() && arg.rfind("--", 0) != 0) {
            options.file = arg;
        } else {
            return false;
        }
    }
    return !options.file.empty() && options.named.size() == names.size();
}

std::string hex(int code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(code));
    return text;
}

bool usable(int code)
{
    return code == DeMailVerifier::SUCCESS || code == DeMailVerifier::INVALID_LINEBREAKS;
}

// Loads the message; on failure says so and gives null.
std::unique_ptr<DeMail> loadOrSay(const Options& options, int& code)
{
    DeMail* mail = nullptr;
    code = DeMailVerifier::LoadDeMail(options.file, &mail, options.start, options.end);
    std::printf("load: %s\n", hex(code).c_str());
    if (!usable(code)) {
        std::fprintf(stderr, "zvtool demail: %s cannot be loaded as a De-Mail (%s)\n", options.file.c_str(),
                     hex(code).c_str());
    }
    return std::unique_ptr<DeMail>(mail);
}

// A text getter's value, the buffer grown until it fits.
std::string text(int (*getter)(DeMail*, char*, unsigned long), DeMail* mail, int* code = nullptr)
{
    std::vector<char> buffer(64);
    for (;;) {
        const int result = getter(mail, buffer.data(), buffer.size());
        if ((result & DeMailVerifier::BUFFER_TOO_SMALL) != DeMailVerifier::BUFFER_TOO_SMALL) {
            if (code != nullptr) *code = result;
            return std::string(buffer.data());
        }
        buffer.resize(buffer.size() * 2);
    }
}

// A byte getter's value: the length first, then the bytes.
std::string bytes(int (*getter)(DeMail*, unsigned char*, unsigned long&), DeMail* mail, int& code)
{
    unsigned long length = 0;
    code = getter(mail, nullptr, length);
    std::string value(length, '\0');
    if (code == DeMailVerifier::SUCCESS && length > 0) {
        code = getter(mail, reinterpret_cast<unsigned char*>(value.data()), length);
        value.resize(length);
    }
    return value;
}

int bodyHashGetter(DeMail* mail, unsigned char* buffer, unsigned long& length)
{
    return DeMailVerifier::GetBodyHash(mail, reinterpret_cast<char*>(buffer), length);
}

bool writeOut(const std::string& path, const std::string& content)
{
    std::string error;
    if (!zv::platform::atomicWriteFile(path, content, 0644, &error)) {
        std::fprintf(stderr, "zvtool demail: %s\n", error.c_str());
        return false;
    }
    return true;
}

void printVerdict(const char* name, bool valid, const std::vector<std::string>& errors)
{
    std::printf("%s: %s\n", name, valid ? "valid" : "invalid");
    for (const auto& error : errors) {
        std::printf("  error: %s\n", error.c_str());
    }
}

int show(const Args& args)
{
    Options options;
    if (!parseOptions(args, {}, options)) return usage();
    int code = 0;
    const auto mail = loadOrSay(options, code);
    if (!usable(code)) return kFailed;
    int versionCode = 0;
    const std::string version = text(&DeMailVerifier::GetDeMailVersion, mail.get(), &versionCode);
    bool must = false;
    DeMailVerifier::GetMustBeSigned(mail.get(), &must);
    std::printf("version: %s (%s)\n", version.c_str(), hex(versionCode).c_str());
    std::printf("date: %s\n", text(&DeMailVerifier::GetDeMailDate, mail.get()).c_str());
    std::printf("algorithm: %s\n", text(&DeMailVerifier::GetDeMailHashAlgorithm, mail.get()).c_str());
    std::printf("signed: %s\n", mail->getIsSigned() ? "yes" : "no");
    std::printf("must-be-signed: %s\n", must ? "yes" : "no");
    for (const auto& entry : mail->getHeaderMap()) {
        std::printf("header: %s\n", entry.first.c_str());
    }
    std::vector<std::string> errors;
    const bool forType = DeMailVerifier::validateHeadersForType(mail.get(), version, errors);
    printVerdict("headers-for-type", forType, errors);
    errors.clear();
    const bool tokens = DeMailVerifier::validateIntegrityTokens(mail.get(), version, errors);
    printVerdict("integrity-tokens", tokens, errors);
    return kOk;
}

// OpenSSL's handles, each freed by its own function.
template <auto Free>
struct Freer {
    template <typename T>
    void operator()(T* handle) const
    {
        Free(handle);
    }
};
using X509Ptr = std::unique_ptr<X509, Freer<X509_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Freer<CMS_ContentInfo_free>>;
using BioPtr = std::unique_ptr<BIO, Freer<BIO_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX_free>>;
using MdPtr = std::unique_ptr<EVP_MD, Freer<EVP_MD_free>>;
// The stack only: its certificates have owners of their own.
void freeCertStack(STACK_OF(X509) * stack)
{
    sk_X509_free(stack);
}
using CertStackPtr = std::unique_ptr<STACK_OF(X509), Freer<freeCertStack>>;

// OpenSSL's error queue as text, emptied.
std::string opensslErrors()
{
    std::string text;
    while (const unsigned long error = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(error, line, sizeof line);
        text += text.empty() ? "" : "; ";
        text += line;
    }
    return text.empty() ? "no reason given" : text;
}

std::optional<std::string> digestOf(const std::string& algorithm, const std::function<void(IMessageDigest*)>& feed)
{
    try {
        OpenSslDigest digest(algorithm);
        feed(&digest);
        std::string value(static_cast<std::size_t>(digest.size()), '\0');
        digest.FinalDigest(reinterpret_cast<unsigned char*>(value.data()));
        return value;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zvtool demail: %s\n", e.what());
        return std::nullopt;
    }
}

// Whether `signature` over `data` verifies with the key of `cert`: a
// detached CMS SignedData whose signer is `cert`, or a raw RSA PKCS#1 v1.5
// or ECDSA signature with the digest `md`. `how` names the form found;
// `why` the reason of a failure.
bool signatureHolds(const std::string& signature, const std::string& data, X509* cert, const EVP_MD* md,
                    std::string& how, std::string& why)
{
    const auto* der = reinterpret_cast<const unsigned char*>(signature.data());
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &der, static_cast<long>(signature.size())));
    if (cms && OBJ_obj2nid(CMS_get0_type(cms.get())) == NID_pkcs7_signed) {
        how = "detached CMS";
        CertStackPtr certs(sk_X509_new_null());
        BioPtr content(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
        if (!certs || !content || sk_X509_push(certs.get(), cert) <= 0) {
            why = opensslErrors();
            return false;
        }
        // The signer must be the certificate the message names; whether a
        // trusted chain leads to it is not this check's question.
        const unsigned flags = CMS_BINARY | CMS_NOINTERN | CMS_NO_SIGNER_CERT_VERIFY;
        if (CMS_verify(cms.get(), certs.get(), nullptr, content.get(), nullptr, flags) != 1) {
            why = opensslErrors();
            return false;
        }
        return true;
    }
    ERR_clear_error();
    EVP_PKEY* key = X509_get0_pubkey(cert);
    if (key == nullptr) {
        why = "the certificate has no usable key: " + opensslErrors();
        return false;
    }
    const bool rsa = EVP_PKEY_is_a(key, "RSA");
    if (!rsa && !EVP_PKEY_is_a(key, "EC")) {
        why = std::string("a key of type ") + EVP_PKEY_get0_type_name(key) + " is not taken";
        return false;
    }
    how = rsa ? "RSA PKCS#1 v1.5" : "ECDSA";
    MdCtxPtr ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* keyCtx = nullptr;
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), &keyCtx, md, nullptr, key) != 1 ||
        (rsa && EVP_PKEY_CTX_set_rsa_padding(keyCtx, RSA_PKCS1_PADDING) != 1)) {
        why = opensslErrors();
        return false;
    }
    if (EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
        why = "the signature does not match: " + opensslErrors();
        return false;
    }
    return true;
}

int verify(const Args& args)
{
    Options options;
    if (!parseOptions(args, {}, options)) return usage();
    int code = 0;
    const auto mail = loadOrSay(options, code);
    if (!usable(code)) return kFailed;

    std::vector<std::string> failed;
    const auto report = [&](const char* check, bool holds, const std::string& detail) {
        std::printf("check %s: %s%s%s\n", check, holds ? "ok" : "FAILED", detail.empty() ? "" : ": ",
                    detail.c_str());
        if (!holds) failed.emplace_back(check);
    };

    const std::string algorithm = text(&DeMailVerifier::GetDeMailHashAlgorithm, mail.get());
    MdPtr md(algorithm.empty() ? nullptr : EVP_MD_fetch(nullptr, algorithm.c_str(), nullptr));
    if (!md) {
        ERR_clear_error();
        report("algorithm", false, "a= names no digest OpenSSL knows: '" + algorithm + "'");
    } else {
        int bhCode = 0;
        const std::string bh = bytes(&bodyHashGetter, mail.get(), bhCode);
        const auto body = digestOf(algorithm, [&](IMessageDigest* d) { mail->populateBodyHash(d); });
        report("body", body && !bh.empty() && *body == bh,
               bh.empty() ? "the message has no bh=" : body && *body == bh ? "" : "the body's digest differs from bh=");

        const std::string data = mail->getHeaderDataToHash();
        if (!mail->getIsSigned()) {
            const std::string b = CBase64::decode(mail->getSignatureOrHeaderHash());
            const auto header = digestOf(algorithm, [&](IMessageDigest* d) { mail->populateHeaderHash(d); });
            report("header", header && *header == b,
                   header && *header == b ? "digest of the header data" : "the header data's digest differs from b=");
        } else {
            int sigCode = 0;
            int certCode = 0;
            const std::string signature = bytes(&DeMailVerifier::GetSignature, mail.get(), sigCode);
            const std::string certDer = bytes(&DeMailVerifier::GetSignatureCert, mail.get(), certCode);
            const auto* der = reinterpret_cast<const unsigned char*>(certDer.data());
            X509Ptr cert(certCode == DeMailVerifier::SUCCESS
                             ? d2i_X509(nullptr, &der, static_cast<long>(certDer.size()))
                             : nullptr);
            if (!cert) {
                report("certificate", false, "no signer certificate can be read: " + opensslErrors());
            } else if (sigCode != DeMailVerifier::SUCCESS) {
                report("header", false, "the message has no signature (" + hex(sigCode) + ")");
            } else {
                std::string how;
                std::string why;
                const bool holds = signatureHolds(signature, data, cert.get(), md.get(), how, why);
                report("header", holds, holds ? how : how + ", " + why);
            }
        }
    }
    if (!failed.empty()) {
        for (const auto& check : failed) {
            std::fprintf(stderr, "zvtool demail verify: check %s failed\n", check.c_str());
        }
        return kFailed;
    }
    return kOk;
}

int items(const Args& args)
{
    if (args.size() != 2) return usage();
    std::map<std::string, std::string> found;
    DeMailVerifier::GetMailBoxItems(args[1], &found);
    for (const auto& [key, separator] : found) {
        std::printf("%s\t%s\n", key.c_str(), separator.c_str());
    }
    return kOk;
}

int extract(const Args& args)
{
    long start = 0;
    long end = 0;
    if (args.size() != 5 || !parseLong(args[3], start) || !parseLong(args[4], end)) return usage();
    const int code = DeMailVerifier::SaveDeMailFromBox(args[1], args[2], start, end);
    std::printf("code: %s\n", hex(code).c_str());
    return code == DeMailVerifier::SUCCESS ? kOk : kFailed;
}

// Through the C-string front end, as an outside program calls it: the
// lengths first, then the values into buffers of those sizes.
int exportData(const Args& args)
{
    Options options;
    if (!parseOptions(args, {"sig", "cert", "data"}, options)) return usage();
    const char* path = options.file.c_str();
    unsigned long sigLength = 0;
    unsigned long certLength = 0;
    unsigned long dataLength = 0;
    int code = CPeltoDemail::getDeMailInBoxSignatureDataIntern(path, options.start, options.end, nullptr, &sigLength,
                                                               nullptr, &certLength, nullptr, &dataLength);
    if (code == DeMailVerifier::SUCCESS) {
        std::vector<unsigned char> sig(sigLength);
        std::vector<unsigned char> cert(certLength);
        std::vector<unsigned char> data(dataLength);
        code = CPeltoDemail::getDeMailInBoxSignatureDataIntern(path, options.start, options.end, sig.data(),
                                                               &sigLength, cert.data(), &certLength, data.data(),
                                                               &dataLength);
        if (code == DeMailVerifier::SUCCESS) {
            const auto asText = [](const std::vector<unsigned char>& v, unsigned long n) {
                return std::string(reinterpret_cast<const char*>(v.data()), n);
            };
            if (!writeOut(options.named["sig"], asText(sig, sigLength)) ||
                !writeOut(options.named["cert"], asText(cert, certLength)) ||
                !writeOut(options.named["data"], asText(data, dataLength))) {
                return kFailed;
            }
        }
    }
    std::printf("code: %s\nsig: %lu\ncert: %lu\ndata: %lu\n", hex(code).c_str(), sigLength, certLength, dataLength);
    return code == DeMailVerifier::SUCCESS ? kOk : kFailed;
}

// Keeps what the reader feeds it, so that the digest input can be written
// out as well as hashed.
class Recorder : public IMessageDigest {
public:
    void AddData(const unsigned char* data, int length) override
    {
        bytes.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    }
    void FinalDigest(unsigned char*) override {}
    void Reset() override { bytes.clear(); }
    void Transform() override {}
    std::string bytes;
};

std::string base64(const std::optional<std::string>& value)
{
    return value ? CBase64::encode(reinterpret_cast<const unsigned char*>(value->data()),
                                   static_cast<int>(value->size()))
                 : std::string();
}

// The parser alone, without the verifier's checks: what it reads and the
// exact digest inputs, written to OUTDIR.
int dump(const Args& args)
{
    long start = -1;
    long end = -1;
    if ((args.size() != 3 && args.size() != 5) ||
        (args.size() == 5 && (!parseLong(args[3], start) || !parseLong(args[4], end)))) {
        return usage();
    }
    // Only a regular file: a FIFO would hold the open.
    if (!zv::platform::openRegularFile(args[1])) {
        std::fprintf(stderr, "zvtool demail: cannot open %s\n", args[1].c_str());
        return kFailed;
    }
    auto stream = std::make_unique<std::ifstream>(args[1], std::ios::in | std::ios::binary);
    if (!stream->is_open()) {
        std::fprintf(stderr, "zvtool demail: cannot open %s\n", args[1].c_str());
        return kFailed;
    }
    DeMail mail(stream.release(), start, end);
    const std::filesystem::path out = args[2];

    Recorder header;
    mail.populateHeaderHash(&header);
    Recorder body;
    mail.populateBodyHash(&body);
    const auto bodyDigest = digestOf("SHA256", [&](IMessageDigest* d) { mail.populateBodyHash(d); });
    const auto headerDigest = digestOf("SHA256", [&](IMessageDigest* d) { mail.populateHeaderHash(d); });

    if (!writeOut(out / "header-data", header.bytes) || !writeOut(out / "body-input", body.bytes) ||
        !writeOut(out / "cert.der", CBase64::decode(mail.getSignerCertificate())) ||
        !writeOut(out / "b.bin", CBase64::decode(mail.getSignatureOrHeaderHash()))) {
        return kFailed;
    }
    std::printf("de-mail: %s\nsigned: %s\nalgorithm: %s\nversion: %s\nbh: %s\nbody-sha256: %s\n"
                "header-sha256: %s\n",
                mail.getIsDeMail() ? "yes" : "no", mail.getIsSigned() ? "yes" : "no",
                mail.getHashAlgorithm().c_str(), mail.getDeMailVersion().c_str(), mail.getBodyHash().c_str(),
                base64(bodyDigest).c_str(), base64(headerDigest).c_str());
    return kOk;
}

} // namespace

int cmdDemail(const Args& args)
{
    if (args.empty()) return usage();
    const std::map<std::string, int (*)(const Args&)> subcommands = {
        {"show", show}, {"verify", verify}, {"items", items}, {"extract", extract}, {"export", exportData},
        {"dump", dump},
    };
    const auto found = subcommands.find(args[0]);
    return found == subcommands.end() ? usage() : found->second(args);
}

} // namespace zvtool
