/*
 * Inspects, checks and takes apart De-Mail messages and mailbox files. cmdDemail picks a handler
 * by the first argument and passes the whole list on, so handlers read their own arguments from
 * index 1. show and verify load a message through the verifier and query it, export uses the
 * C-string interface, and dump drives the parser directly. verify sends each finding to one
 * Verdict, which prints it at once and finally turns the recorded failures into the exit code.
 * OpenSSL objects are held by owning pointers, and its error queue is emptied at points where old
 * entries could leak into later messages.
 */
#include "Commands.h"
#include "Support.h"

// The signing library's own certificate checks (its verify component).
#include "CallSettings.h"
#include "peltoapi.h"
#include "verify/CheckStatus.h"
#include "verify/Trust.h"

#include <OpenSslDigest.h>
#include <peltodemail/CBase64.h>
#include <peltodemail/CPeltoDemail.h>
#include <peltodemail/DeMail.h>
#include <peltodemail/DeMailVerifier.h>
#include <peltoapi/settings/Settings.h>
#include <zvplatform/files.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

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
#include <string_view>
#include <vector>

namespace zvtool {

namespace {

constexpr const char* kUsageText =
    "usage: zvtool demail show FILE [--range START:END]\n"
    "       zvtool demail verify FILE [--range START:END] [--method 1|2]\n"
    "       zvtool demail items BOX\n"
    "       zvtool demail extract BOX OUT START END\n"
    "       zvtool demail export FILE [--range START:END] --sig F --cert F --data F\n"
    "       zvtool demail dump FILE OUTDIR [START END]\n";

int usage()
{
    std::fputs(kUsageText, stderr);
    return kUsage;
}

// Splits at the first colon: 120:4096 gives start 120 and end 4096. Without a colon, or when
// either half is not a number, it returns false; start may already be changed by then, so callers
// must drop the values.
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
    // Both stay at -1 when no range is given and are passed on like that.
    long start = -1;
    long end = -1;
    std::map<std::string, std::string> named;
};

// Starts at index 1 because the subcommand's name is at 0. Every name in names is required:
// repeated options overwrite one map entry, so --sig a --sig b --cert c gives two entries where
// export needs three, and the result is false.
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
            // Takes the first plain argument only. A second one, an unknown option, or an option
            // that comes last without its value reaches the final branch and is refused.
            options.file = arg;
        } else {
            return false;
        }
    }
    return !options.file.empty() && options.named.size() == names.size();
}

std::string hex(int code)
{
    // 0x, eight digits and the terminator need 11 bytes. The cast makes a negative code print as
    // its bit pattern, so -1 becomes 0xffffffff.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(code));
    return text;
}

// Wrong line breaks alone do not stop the work: the message counts as loaded, and verify reports
// the matter as a warning.
bool usable(int code)
{
    return code == DeMailVerifier::SUCCESS || code == DeMailVerifier::INVALID_LINEBREAKS;
}

// Loads the message; on failure says so and gives null.
std::unique_ptr<DeMail> loadOrSay(const Options& options, int& code)
{
    DeMail* mail = nullptr;
    // The outcome reaches the caller in code, which show and verify test before they use the
    // message.
    code = DeMailVerifier::LoadDeMail(options.file, &mail, options.start, options.end);
    std::printf("load: %s\n", hex(code).c_str());
    if (!usable(code)) {
        std::fprintf(stderr, "zvtool demail: %s cannot be loaded as a De-Mail (%s)\n",
                     outsideText(options.file).c_str(), hex(code).c_str());
    }
    // From here the returned pointer owns the message and deletes it; the getters are handed only
    // the raw pointer.
    return std::unique_ptr<DeMail>(mail);
}

// A text getter's value, the buffer grown until it fits.
std::string text(int (*getter)(DeMail*, char*, unsigned long), DeMail* mail, int* code = nullptr)
{
    // The size doubles on each round: a value of 200 characters fails at 64 and 128 and fits at
    // 256.
    std::vector<char> buffer(64);
    for (;;) {
        const int result = getter(mail, buffer.data(), buffer.size());
        // The code is compared under a mask, since a result can carry other bits beside this one.
        // The last result, with those bits, goes to the caller if it asked for it.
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
    // Called without a buffer, the getter only reports the length. Callers that need to tell a
    // failure from a value must look at code.
    code = getter(mail, nullptr, length);
    std::string value(length, '\0');
    if (code == DeMailVerifier::SUCCESS && length > 0) {
        code = getter(mail, reinterpret_cast<unsigned char*>(value.data()), length);
        // The second call sets length again, and the string is cut to what was really delivered.
        value.resize(length);
    }
    return value;
}

// Gives GetBodyHash the unsigned char signature that bytes expects, so the body hash can be
// fetched by the same two-step call as the signature and the certificate.
int bodyHashGetter(DeMail* mail, unsigned char* buffer, unsigned long& length)
{
    return DeMailVerifier::GetBodyHash(mail, reinterpret_cast<char*>(buffer), length);
}

// Prints the reason of a failure itself, so callers only have to return kFailed.
bool writeOut(const std::string& path, const std::string& content)
{
    std::string error;
    if (!zv::platform::atomicWriteFile(path, content, 0644, &error)) {
        std::fprintf(stderr, "zvtool demail: %s\n", outsideText(error).c_str());
        return false;
    }
    return true;
}

void printVerdict(const char* name, bool valid, const std::vector<std::string>& errors)
{
    std::printf("%s: %s\n", name, valid ? "valid" : "invalid");
    for (const auto& error : errors) {
        std::printf("  error: %s\n", outsideText(error).c_str());
    }
}

// Reports rather than judges: once the message is loaded the exit code is kOk, even when
// headers-for-type or integrity-tokens is printed as invalid. Scripts that need a verdict have to
// use verify.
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
    std::printf("version: %s (%s)\n", outsideText(version).c_str(), hex(versionCode).c_str());
    std::printf("date: %s\n", outsideText(text(&DeMailVerifier::GetDeMailDate, mail.get())).c_str());
    std::printf("algorithm: %s\n", outsideText(text(&DeMailVerifier::GetDeMailHashAlgorithm, mail.get())).c_str());
    std::printf("signed: %s\n", mail->getIsSigned() ? "yes" : "no");
    std::printf("must-be-signed: %s\n", must ? "yes" : "no");
    // Prints the names of the header fields only, not their values.
    for (const auto& entry : mail->getHeaderMap()) {
        std::printf("header: %s\n", outsideText(entry.first).c_str());
    }
    std::vector<std::string> errors;
    const bool forType = DeMailVerifier::validateHeadersForType(mail.get(), version, errors);
    printVerdict("headers-for-type", forType, errors);
    // The vector is used again for the next check; without this its list would begin with the
    // findings of the previous one.
    errors.clear();
    const bool tokens = DeMailVerifier::validateIntegrityTokens(mail.get(), version, errors);
    printVerdict("integrity-tokens", tokens, errors);
    return kOk;
}

// OpenSSL's handles, each freed by its own function.
template <auto Free>
struct Freer {
    // The handle's type is deduced at the call, so one template serves each OpenSSL type; only the
    // freeing function is named where the pointer type is defined.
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
    // ERR_get_error removes the oldest entry each time, so the reasons are joined in the order
    // they arose and the queue is empty afterwards.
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
        // An algorithm name that is refused, or an error while feeding, arrives as an exception
        // and becomes nullopt after a message. Callers must therefore test the result before
        // comparing it.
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
// `why` the reason of a failure; `weak` is set when a CMS signer digests
// with SHA-1. A CMS signer's broken digest (MD5) fails as the signing
// library judges it.
bool signatureHolds(const std::string& signature, const std::string& data, X509* cert, const EVP_MD* md,
                    std::string& how, std::string& why, bool& weak)
{
    // The d2i functions move the pointer they are given past the data they read, so a separate
    // variable is passed and the string itself stays untouched.
    const auto* der = reinterpret_cast<const unsigned char*>(signature.data());
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &der, static_cast<long>(signature.size())));
    // The form is found by trying: bytes that parse as CMS signed data are checked as such, and
    // anything else goes on to the raw signature check below.
    if (cms && OBJ_obj2nid(CMS_get0_type(cms.get())) == NID_pkcs7_signed) {
        how = "detached CMS";
        STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
        // Looks at every signer before any cryptographic check, so one refused digest rejects the
        // whole signature, while a single SHA-1 signer is enough to set weak.
        for (int i = 0; i < sk_CMS_SignerInfo_num(signers); ++i) {
            X509_ALGOR* digest = nullptr;
            X509_ALGOR* sig = nullptr;
            CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(signers, i), nullptr, nullptr, &digest, &sig);
            const ASN1_OBJECT* object = nullptr;
            if (digest != nullptr) X509_ALGOR_get0(&object, nullptr, nullptr, digest);
            const int nid = object != nullptr ? OBJ_obj2nid(object) : NID_undef;
            // The signature algorithm is examined as well as the digest algorithm, because it can
            // name a digest of its own.
            if (peltoapi::verify::isBrokenDigest(nid) || (sig != nullptr && peltoapi::verify::usesBrokenDigest(sig))) {
                why = std::string("a signer digests with ") + OBJ_nid2sn(nid) + ", which is refused";
                return false;
            }
            weak = weak || nid == NID_sha1;
        }
        CertStackPtr certs(sk_X509_new_null());
        BioPtr content(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
        // Pushing does not take a reference: the certificate still belongs to the caller, which is
        // why the stack is freed without its elements.
        if (!certs || !content || sk_X509_push(certs.get(), cert) <= 0) {
            why = opensslErrors();
            return false;
        }
        // The signer must be the certificate the message names; whether a
        // trusted chain leads to it is not this check's question.
        const unsigned flags = CMS_BINARY | CMS_NOINTERN | CMS_NO_SIGNER_CERT_VERIFY;
        // CMS_NOINTERN keeps certificates embedded in the signature from being used as signer, so
        // only the one in certs can match. CMS_BINARY hashes the content unchanged, and
        // CMS_NO_SIGNER_CERT_VERIFY leaves the chain to checkSigner, so no store is needed.
        if (CMS_verify(cms.get(), certs.get(), nullptr, content.get(), nullptr, flags) != 1) {
            why = opensslErrors();
            return false;
        }
        return true;
    }
    // The failed attempt to read CMS has left entries in the queue; they would otherwise appear in
    // the reason given for a raw signature.
    ERR_clear_error();
    EVP_PKEY* key = X509_get0_pubkey(cert);
    if (key == nullptr) {
        why = "the certificate has no usable key: " + opensslErrors();
        return false;
    }
    // Tested by key type name. A key restricted to RSA-PSS has a type name of its own and is
    // therefore not taken, like an Ed25519 key.
    const bool rsa = EVP_PKEY_is_a(key, "RSA");
    if (!rsa && !EVP_PKEY_is_a(key, "EC")) {
        why = std::string("a key of type ") + EVP_PKEY_get0_type_name(key) + " is not taken";
        return false;
    }
    how = rsa ? "RSA PKCS#1 v1.5" : "ECDSA";
    MdCtxPtr ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* keyCtx = nullptr;
    // keyCtx is set by the init call and belongs to ctx, so it must not be freed here. The padding
    // is set explicitly for RSA keys only.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), &keyCtx, md, nullptr, key) != 1 ||
        (rsa && EVP_PKEY_CTX_set_rsa_padding(keyCtx, RSA_PKCS1_PADDING) != 1)) {
        why = opensslErrors();
        return false;
    }
    // Returns 1 for a match, 0 for a mismatch and possibly a negative value for other errors, so
    // only the comparison with 1 is right.
    if (EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
        why = "the signature does not match: " + opensslErrors();
        return false;
    }
    return true;
}

// Exit codes of verify besides kOk, kFailed (the message cannot be loaded)
// and kUsage: the message does not hold together, or it does but its
// signer is not trusted.
constexpr int kIntegrityFailed = 3;
constexpr int kSignerUntrusted = 4;

// The checks of verify and what they found. Each is printed as it is
// made: "check NAME: ok", "warning", "not done" or "FAILED", with a
// detail of outside text escaped.
class Verdict {
public:
    // Decides which list a failed check goes into, and so whether it leads to exit code 3 or 4.
    enum class Kind { Integrity, Signer };

    // Like warning and notDone, this only prints. A check that was skipped or merely warned about
    // does not change the exit code.
    void ok(const char* check, const std::string& detail = {}) { print(check, "ok", detail); }
    void warning(const char* check, const std::string& detail) { print(check, "warning", detail); }
    void notDone(const char* check, const std::string& detail) { print(check, "not done", detail); }
    void failed(const char* check, Kind kind, const std::string& detail)
    {
        // The only place where a failure is recorded besides being printed; finish relies on these
        // lists alone.
        print(check, "FAILED", detail);
        (kind == Kind::Integrity ? integrity_ : signer_).emplace_back(check);
    }
    // The same detail is printed for either outcome, so callers choose its text according to the
    // result before they call.
    void judge(const char* check, bool holds, Kind kind, const std::string& detail)
    {
        if (holds) {
            ok(check, detail);
        } else {
            failed(check, kind, detail);
        }
    }

    // Names every failed check on stderr; the exit code: a message that
    // does not hold together before a signer that is not trusted.
    int finish() const
    {
        // Both lists are named although the exit code can show just one: with a failed body and a
        // failed signer-address, stderr has two lines and the code is 3.
        for (const auto* list : {&integrity_, &signer_}) {
            for (const auto& check : *list) {
                std::fprintf(stderr, "zvtool demail verify: check %s failed\n", check.c_str());
            }
        }
        if (!integrity_.empty()) return kIntegrityFailed;
        return signer_.empty() ? kOk : kSignerUntrusted;
    }

private:
    static void print(const char* check, const char* result, const std::string& detail)
    {
        std::printf("check %s: %s%s%s\n", check, result, detail.empty() ? "" : ": ", outsideText(detail).c_str());
    }

    std::vector<std::string> integrity_;
    std::vector<std::string> signer_;
};

// An empty list gives an empty string, and print then leaves out the colon, so a check that passed
// shows as a bare ok.
std::string joined(const std::vector<std::string>& errors)
{
    std::string text;
    for (const auto& error : errors) {
        text += (text.empty() ? "" : "; ") + error;
    }
    return text;
}

// The one address of a From field's value: "addr" or "[display name]
// <addr>"; nullopt for a list of addresses, a group, comments, or anything
// that is not a plain address, since the certificate must name exactly the
// sender a mail program shows.
std::optional<std::string> fromAddress(const std::string& value)
{
    std::string text;
    // Undoes header folding: CR and LF are dropped and a tab becomes a space, so a value continued
    // on the next line is read as one.
    for (const char c : value) {
        if (c != '\r' && c != '\n') text.push_back(c == '\t' ? ' ' : c);
    }
    // Removes spaces at both ends; a text of nothing but spaces becomes empty.
    const auto trim = [](const std::string& t) {
        const auto first = t.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : t.substr(first, t.find_last_not_of(' ') - first + 1);
    };
    std::string address;
    const std::size_t open = text.find('<');
    if (open != std::string::npos) {
        const std::size_t close = text.find('>', open);
        // Exactly one pair of angle brackets is accepted, with nothing but spaces after it, so a
        // second address behind the first is refused.
        if (close == std::string::npos || text.find('<', open + 1) != std::string::npos ||
            text.find('>', close + 1) != std::string::npos || !trim(text.substr(close + 1)).empty()) {
            return std::nullopt;
        }
        // The display name, its quoted parts left out, must not be a list.
        std::string display;
        bool quoted = false;
        for (std::size_t i = 0; i < open; ++i) {
            if (text[i] == '"') {
                quoted = !quoted;
            } else if (!quoted) {
                display.push_back(text[i]);
            }
        }
        // Separators count only outside quotes: Office, Berlin <addr> is refused as a possible
        // list, while "Office, Berlin" <addr> passes because the quoted part was left out. An
        // opening bracket inside quotes ends the scan while quoted is still true, which is refused
        // too.
        if (quoted || display.find_first_of(",;:@()") != std::string::npos) return std::nullopt;
        address = trim(text.substr(open + 1, close - open - 1));
    } else {
        // Without brackets the whole value must be the address; a display name or comment beside
        // it fails on its space or parenthesis in the loop below.
        address = trim(text);
    }
    const std::size_t at = address.find('@');
    // There must be exactly one @, with at least one character on each side.
    if (at == std::string::npos || at == 0 || at + 1 == address.size() ||
        address.find('@', at + 1) != std::string::npos) {
        return std::nullopt;
    }
    for (const char c : address) {
        // Where char is signed, bytes from 128 up are negative and caught by the first test; where
        // it is unsigned, the second one catches them. Either way only printable ASCII without
        // spaces is left.
        if (c <= ' ' || c >= 127 || std::string_view("<>,;:()\"\\[]").find(c) != std::string_view::npos) {
            return std::nullopt;
        }
    }
    return address;
}

// The e-mail addresses a certificate names, for the output.
std::string certificateAddresses(X509* cert)
{
    // The stack is a new one that this function has to free. It is null when the certificate names
    // no address; the count is then -1, the loop does not run, and the result is none.
    STACK_OF(OPENSSL_STRING)* emails = X509_get1_email(cert);
    std::string text;
    for (int i = 0; i < sk_OPENSSL_STRING_num(emails); ++i) {
        text += (text.empty() ? "" : ", ") + std::string(sk_OPENSSL_STRING_value(emails, i));
    }
    X509_email_free(emails);
    return text.empty() ? "none" : text;
}

// The signer's certificate through the signing library's own checks,
// against the trust folder of its settings: a chain to an anchor, every
// certificate of it valid now (the message's date is the sender's word),
// and with `crlCheck` the signer not revoked by a CRL of its issuer.
void checkSigner(X509* cert, bool crlCheck, Verdict& verdict)
{
    namespace pv = peltoapi::verify;
    std::string error;
    // Without settings there is no trust folder to check against, so a failed signer-chain is the
    // only line printed.
    const auto settings = peltoapi::settings::loadSettings(&error);
    if (!settings) {
        verdict.failed("signer-chain", Verdict::Kind::Signer,
                       "the signing library's settings cannot be read: " + error);
        return;
    }
    const std::string folder = "trust folder " + settings->trustFolder.string();
    try {
        const pv::TrustStore trust(settings->trustFolder);
        pv::ChainRequest request;
        request.signer = cert;
        request.model = pv::Model::Shell;
        request.crlCheck = crlCheck;
        // Refusal comes as an exception. Reaching the next statement means that both the chain and
        // the validity check have passed, which is why both are reported as ok there.
        const pv::ChainResult chain = pv::verifyChain(trust, request, peltoapi::detail::networkOptions(*settings));
        const int length = sk_X509_num(chain.chain.get());
        verdict.ok("signer-chain", std::to_string(length) + " certificates up to an anchor of the " + folder);
        verdict.ok("signer-validity", "every certificate of the chain is valid now");
        if (!crlCheck) {
            verdict.notDone("signer-revocation", "CRL checking is off (--method 1)");
        } else if (chain.revocationUnknown) {
            // A revocation state that could not be determined is a warning only, so it does not
            // lead to kSignerUntrusted.
            verdict.warning("signer-revocation", chain.revocationNote);
        } else {
            verdict.ok("signer-revocation", "not revoked by its issuer's CRL");
        }
    } catch (const pv::Invalid& e) {
        const std::string detail = std::to_string(e.code()) + ": " + e.text();
        // The code tells how far the check had come, and the steps before it are reported as
        // passed: an expired certificate still has a good chain, and a revoked one a good chain
        // and valid dates. With any other code no chain is assumed, and the later steps count as
        // not done.
        switch (e.code()) {
        case PELTO_E_CERT_EXPIRED:
            verdict.ok("signer-chain", "up to an anchor of the " + folder);
            verdict.failed("signer-validity", Verdict::Kind::Signer, detail);
            verdict.notDone("signer-revocation", "the certificate is not valid now");
            break;
        case PELTO_E_CERT_REVOKED:
            verdict.ok("signer-chain", "up to an anchor of the " + folder);
            verdict.ok("signer-validity", "every certificate of the chain is valid now");
            verdict.failed("signer-revocation", Verdict::Kind::Signer, detail);
            break;
        default:
            verdict.failed("signer-chain", Verdict::Kind::Signer, detail + " (" + folder + ")");
            verdict.notDone("signer-validity", "no chain");
            verdict.notDone("signer-revocation", "no chain");
        }
    } catch (const std::exception& e) {
        // Errors that are not a verdict on the certificate, such as a trust folder that cannot be
        // used, also count against the signer.
        verdict.failed("signer-chain", Verdict::Kind::Signer, e.what());
    }
}

// Whether a digest may serve: MD5 and the other broken ones never (as the
// signing library judges them), SHA-1 with a warning.
bool digestAcceptable(const EVP_MD* md, const char* check, Verdict& verdict)
{
    const int nid = EVP_MD_get_type(md);
    const std::string name = EVP_MD_get0_name(md);
    // Functions with extendable output, such as SHAKE, are refused along with the broken digests.
    if (peltoapi::verify::isBrokenDigest(nid) || (EVP_MD_get_flags(md) & EVP_MD_FLAG_XOF) != 0) {
        verdict.failed(check, Verdict::Kind::Integrity,
                       name + " is refused: anyone can make a second message with its digest");
        return false;
    }
    if (nid == NID_sha1) {
        // Reported under the same check name as ok would be, and the result is still true, so the
        // body and header checks go on with SHA-1.
        verdict.warning(check, "SHA-1 is weak; accepted");
    } else {
        verdict.ok(check, name);
    }
    return true;
}

// Runs the checks from the outer form to the signer. A failed check does not end the run, so one
// call shows as many findings as possible; it stops early only when the message is unsigned or has
// no readable certificate. kFailed is returned only when loading fails.
int verify(const Args& args)
{
    Options options;
    bool crlCheck = true;
    Args rest;
    // Takes out --method beforehand, because parseOptions would demand every option it is told
    // about. A bad value such as --method 3 stays in rest and is refused there as unknown. The
    // subcommand's name is copied too and keeps index 0.
    for (std::size_t i = 0; i < args.size(); ++i) {
        int method = 0;
        if (args[i] == "--method" && i + 1 < args.size() && parseInt(args[i + 1], method) &&
            (method == PELTO_CHECK_METHOD_PLAIN || method == PELTO_CHECK_METHOD_CRL)) {
            crlCheck = method == PELTO_CHECK_METHOD_CRL;
            ++i;
        } else {
            rest.push_back(args[i]);
        }
    }
    if (!parseOptions(rest, {}, options)) return usage();
    int code = 0;
    const auto mail = loadOrSay(options, code);
    if (!usable(code)) return kFailed;

    Verdict verdict;
    using Kind = Verdict::Kind;
    if (code == DeMailVerifier::INVALID_LINEBREAKS) {
        verdict.warning("line-breaks", "not every line break is CR LF; a bare LF is read as CR LF");
    } else {
        verdict.ok("line-breaks");
    }
    int versionCode = 0;
    const std::string version = text(&DeMailVerifier::GetDeMailVersion, mail.get(), &versionCode);
    verdict.judge("version", versionCode == DeMailVerifier::SUCCESS, Kind::Integrity, version);

    std::vector<std::string> errors;
    const bool fields = DeMailVerifier::validateHeaderFields(mail.get(), errors);
    verdict.judge("header-fields", fields, Kind::Integrity, joined(errors));
    errors.clear();
    const bool covered = DeMailVerifier::validateIntegrityTokens(mail.get(), version, errors);
    verdict.judge("integrity-list", covered, Kind::Integrity,
                  covered ? "h= names every field it must" : joined(errors));
    errors.clear();
    const bool forType = DeMailVerifier::validateHeadersForType(mail.get(), version, errors);
    verdict.judge("headers-for-type", forType, Kind::Integrity, joined(errors));

    const bool signedMail = mail->getIsSigned();
    // Starts as true, so that if the getter leaves it unchanged, the stricter rule applies.
    bool mustBeSigned = true;
    DeMailVerifier::GetMustBeSigned(mail.get(), &mustBeSigned);
    if (mustBeSigned && !signedMail) {
        verdict.failed("signature-required", Kind::Integrity,
                       "the message must be signed (type '" + mail->getHeaderValue("x-de-mail-message-type") +
                           "', authoritative '" + mail->getHeaderValue("x-de-mail-authoritative") +
                           "') but b= is only a digest that anyone can compute");
    } else {
        verdict.ok("signature-required", signedMail ? "signed" : "the message need not be signed");
    }

    const std::string algorithm = text(&DeMailVerifier::GetDeMailHashAlgorithm, mail.get());
    // A fetched digest has to be freed, hence the owning pointer. An empty name is not looked up
    // at all.
    MdPtr md(algorithm.empty() ? nullptr : EVP_MD_fetch(nullptr, algorithm.c_str(), nullptr));
    ERR_clear_error();
    if (!md) {
        verdict.failed("algorithm", Kind::Integrity, "a= names no digest that is known: '" + algorithm + "'");
    } else if (!digestAcceptable(md.get(), "algorithm", verdict)) {
        // A refused digest is dropped, so that a null md from here on stands for both cases,
        // unknown and refused, and nothing is computed with it.
        md.reset();
    }
    if (!md) {
        verdict.notDone("body", "no digest to take");
        verdict.notDone("header", "no digest to take");
    } else {
        int bhCode = 0;
        const std::string bh = bytes(&bodyHashGetter, mail.get(), bhCode);
        const auto body = digestOf(algorithm, [&](IMessageDigest* d) { mail->populateBodyHash(d); });
        // Three things are needed: a digest that could be computed, a bh= that is there, and equal
        // bytes. An empty bh= is asked about first for the message, since it explains the failure
        // better than a mismatch.
        verdict.judge("body", body && !bh.empty() && *body == bh, Kind::Integrity,
                      bh.empty()                ? "the message has no bh="
                      : body && *body == bh ? ""
                                            : "the body's digest differs from bh=");
        // In an unsigned message b= holds the header digest itself and can be compared directly.
        // In a signed one it holds a signature, which has to wait until the certificate has been
        // read below.
        if (!signedMail) {
            const std::string b = CBase64::decode(mail->getSignatureOrHeaderHash());
            const auto header = digestOf(algorithm, [&](IMessageDigest* d) { mail->populateHeaderHash(d); });
            verdict.judge("header", header && *header == b, Kind::Integrity,
                          header && *header == b ? "digest of the header data; it proves no sender"
                                                 : "the header data's digest differs from b=");
        }
    }

    if (!signedMail) {
        verdict.notDone("signer", "the message is not signed");
        return verdict.finish();
    }
    int sigCode = 0;
    int certCode = 0;
    const std::string signature = bytes(&DeMailVerifier::GetSignature, mail.get(), sigCode);
    const std::string certDer = bytes(&DeMailVerifier::GetSignatureCert, mail.get(), certCode);
    const auto* der = reinterpret_cast<const unsigned char*>(certDer.data());
    // Parsing is tried only when the getter succeeded; otherwise the pointer is null and the
    // branch below reports it.
    X509Ptr cert(certCode == DeMailVerifier::SUCCESS ? d2i_X509(nullptr, &der, static_cast<long>(certDer.size()))
                                                      : nullptr);
    if (!cert) {
        // A missing certificate counts as an integrity failure, so the exit code is 3 and not 4.
        verdict.failed("certificate", Kind::Integrity, "no signer certificate can be read: " + opensslErrors());
        // When md is null the header was already reported as not done above; the test avoids a
        // second line for the same check.
        if (md) verdict.notDone("header", "no certificate to check the signature with");
        verdict.notDone("signer", "no certificate");
        return verdict.finish();
    }
    if (md) {
        if (sigCode != DeMailVerifier::SUCCESS) {
            verdict.failed("header", Kind::Integrity, "the message has no signature (" + hex(sigCode) + ")");
        } else {
            std::string how;
            std::string why;
            bool weak = false;
            // The signature covers the header data only. The body is bound to it through bh=,
            // which is why the body check above matters for signed messages as well.
            const bool holds =
                signatureHolds(signature, mail->getHeaderDataToHash(), cert.get(), md.get(), how, why, weak);
            verdict.judge("header", holds, Kind::Integrity,
                          holds ? how + " signature of the header data by the certificate's key" : how + ", " + why);
            if (holds && weak) verdict.warning("signature-digest", "the CMS signer digests with SHA-1, which is weak");
        }
    }
    // Runs whatever the header check found, so a broken signature and an untrusted signer can both
    // be reported.
    checkSigner(cert.get(), crlCheck, verdict);
    const auto from = fromAddress(mail->getHeaderValue("from"));
    if (!from) {
        verdict.failed("signer-address", Kind::Signer,
                       "From does not hold exactly one plain address: '" + mail->getHeaderValue("from") + "'");
    } else {
        // Only 1 is a match; 0 means no match, and negative values are errors. With flags 0,
        // addresses in the subject name count only if the alternative names hold none. The domain
        // is compared without regard to case, the part before the @ exactly.
        const bool matches = X509_check_email(cert.get(), from->c_str(), from->size(), 0) == 1;
        ERR_clear_error();
        verdict.judge("signer-address", matches, Kind::Signer,
                      matches ? *from
                              : "From is " + *from + ", the certificate names " + certificateAddresses(cert.get()));
    }
    return verdict.finish();
}

int items(const Args& args)
{
    if (args.size() != 2) return usage();
    // The reader adds nothing for a file it cannot open; that must not
    // pass for an empty mailbox.
    std::string why;
    // Only a probe: the opened file is released at once, and GetMailBoxItems opens the path again
    // itself.
    if (!zv::platform::openRegularFile(args[1], &why)) {
        std::fprintf(stderr, "zvtool demail: %s\n", outsideText(why).c_str());
        return kFailed;
    }
    std::map<std::string, std::string> found;
    DeMailVerifier::GetMailBoxItems(args[1], &found);
    for (const auto& [key, separator] : found) {
        std::printf("%s\t%s\n", key.c_str(), outsideText(separator).c_str());
    }
    return kOk;
}

int extract(const Args& args)
{
    // All four arguments are required here, the range included, and it is given as two separate
    // numbers rather than START:END.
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
    // Points into options, which has to stay unchanged for both calls.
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
        // The lengths go in as the sizes of the buffers and come back as the bytes written; the
        // files are cut to the returned values.
        code = CPeltoDemail::getDeMailInBoxSignatureDataIntern(path, options.start, options.end, sig.data(),
                                                               &sigLength, cert.data(), &certLength, data.data(),
                                                               &dataLength);
        if (code == DeMailVerifier::SUCCESS) {
            const auto asText = [](const std::vector<unsigned char>& v, unsigned long n) {
                return std::string(reinterpret_cast<const char*>(v.data()), n);
            };
            // Stops at the first file that cannot be written. Files written before it stay, and
            // the summary below is not printed.
            if (!writeOut(options.named["sig"], asText(sig, sigLength)) ||
                !writeOut(options.named["cert"], asText(cert, certLength)) ||
                !writeOut(options.named["data"], asText(data, dataLength))) {
                return kFailed;
            }
        }
    }
    // Also printed when a call failed, so the code can be read from standard output in that case
    // too.
    std::printf("code: %s\nsig: %lu\ncert: %lu\ndata: %lu\n", hex(code).c_str(), sigLength, certLength, dataLength);
    return code == DeMailVerifier::SUCCESS ? kOk : kFailed;
}

// Keeps what the reader feeds it, so that the digest input can be written
// out as well as hashed.
class Recorder : public IMessageDigest {
public:
    // Appends in the order of the calls, so bytes ends up as exactly the sequence a digest would
    // have hashed.
    void AddData(const unsigned char* data, int length) override
    {
        bytes.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    }
    // Writes nothing to the buffer; the recorded input is read from bytes instead.
    void FinalDigest(unsigned char*) override {}
    void Reset() override { bytes.clear(); }
    void Transform() override {}
    std::string bytes;
};

// A digest that could not be computed gives an empty string, so its line is still printed but
// without a value.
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
    // The range is given whole or not at all: three arguments without it, five with it, and four
    // lead to the usage text.
    if ((args.size() != 3 && args.size() != 5) ||
        (args.size() == 5 && (!parseLong(args[3], start) || !parseLong(args[4], end)))) {
        return usage();
    }
    // Only a regular file: a FIFO would hold the open.
    if (!zv::platform::openRegularFile(args[1])) {
        std::fprintf(stderr, "zvtool demail: cannot open %s\n", outsideText(args[1]).c_str());
        return kFailed;
    }
    auto stream = std::make_unique<std::ifstream>(args[1], std::ios::in | std::ios::binary);
    if (!stream->is_open()) {
        std::fprintf(stderr, "zvtool demail: cannot open %s\n", outsideText(args[1]).c_str());
        return kFailed;
    }
    // Ownership of the stream passes to the message here; until then the unique_ptr closes it on
    // the early return above.
    DeMail mail(stream.release(), start, end);
    const std::filesystem::path out = args[2];

    Recorder header;
    // The message feeds its data anew for each consumer: once into a Recorder for the file and
    // once more into SHA-256 for the printed digest.
    mail.populateHeaderHash(&header);
    Recorder body;
    mail.populateBodyHash(&body);
    // SHA-256 is used whatever algorithm the message names, so for a message with another digest
    // this value is not comparable with the printed bh.
    const auto bodyDigest = digestOf("SHA256", [&](IMessageDigest* d) { mail.populateBodyHash(d); });
    const auto headerDigest = digestOf("SHA256", [&](IMessageDigest* d) { mail.populateHeaderHash(d); });

    // Each file is written only if the one before it succeeded; on a failure the earlier ones
    // remain and nothing is printed to standard output.
    if (!writeOut(out / "header-data", header.bytes) || !writeOut(out / "body-input", body.bytes) ||
        !writeOut(out / "cert.der", CBase64::decode(mail.getSignerCertificate())) ||
        !writeOut(out / "b.bin", CBase64::decode(mail.getSignatureOrHeaderHash()))) {
        return kFailed;
    }
    std::printf("de-mail: %s\nsigned: %s\nalgorithm: %s\nversion: %s\nbh: %s\nbody-sha256: %s\n"
                "header-sha256: %s\n",
                mail.getIsDeMail() ? "yes" : "no", mail.getIsSigned() ? "yes" : "no",
                outsideText(mail.getHashAlgorithm()).c_str(), outsideText(mail.getDeMailVersion()).c_str(),
                outsideText(mail.getBodyHash()).c_str(),
                base64(bodyDigest).c_str(), base64(headerDigest).c_str());
    return kOk;
}

} // namespace

int cmdDemail(const Args& args)
{
    if (args.empty()) return usage();
    // Every handler has the same signature and receives the list with its own name still at index
    // 0, which is why the argument counts they check include it.
    const std::map<std::string, int (*)(const Args&)> subcommands = {
        {"show", show}, {"verify", verify}, {"items", items}, {"extract", extract}, {"export", exportData},
        {"dump", dump},
    };
    const auto found = subcommands.find(args[0]);
    return found == subcommands.end() ? usage() : found->second(args);
}

} // namespace zvtool
